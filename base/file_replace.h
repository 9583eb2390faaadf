// Writing a whole file so that readers see the old content or the new one,
// never a part: the text goes to a temporary file beside the target
// (a fresh hidden name, created exclusively, so no two writers share one
// and no existing file or link is followed), which is then renamed over
// the target. The one
// such writer of every program (records, reports, results of a run).
//
// Any thread; calls for different paths are independent. Two calls for the
// same path leave one of the two texts whole.
#ifndef BOTWIRE_BASE_FILE_REPLACE_H_
#define BOTWIRE_BASE_FILE_REPLACE_H_

#include <string>
#include <string_view>

#include "base/error.h"

namespace botwire {

struct ReplaceOptions {
  // False: the rename fails when `path` exists (kRefused, "file exists"),
  // so an existing file is never replaced.
  bool may_replace = true;
  // True: the data reach the disk (fsync) before the file takes its name,
  // so a crash of the machine cannot leave the name on an empty file.
  bool sync = false;
};

// Writes `text` as the whole of the file at `path` (mode 0644 less the
// umask, as open(2) makes a file). Failures,
// with the temporary file removed and `path` untouched: kIo with the errno
// text of the failed step ("permission denied"), or kRefused as above. The
// caller names the file in its own message.
Error ReplaceFile(const std::string& path, std::string_view text,
                  const ReplaceOptions& options = {});

}  // namespace botwire

#endif  // BOTWIRE_BASE_FILE_REPLACE_H_
