// Writing a whole file so that readers see the old content or the new one,
// never a part: the text goes to a temporary file beside the target
// (mkostemp: a fresh hidden name, created exclusively, so no two writers
// share one and no existing file or link is followed), which is flushed
// and then renamed over the target. The one such writer of every program
// (records, reports, results and JUnit files of a run).
//
// Any thread; calls for different paths are independent. Two calls for the
// same path leave one of the two texts whole.
#ifndef BOTWIRE_BASE_FILE_REPLACE_H_
#define BOTWIRE_BASE_FILE_REPLACE_H_

#include <sys/types.h>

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

// Whether `path` may take an output file: ok when nothing is there or a
// regular file is (not followed when it is a symbolic link). Otherwise
// kRefused with what is there: "is a symbolic link", "is a directory",
// "is a device", "is a FIFO", "is a socket"; kIo with the errno text when
// it cannot be looked at. Programs call it for each output before they
// write anything, so a refused output leaves no other file behind.
Error CheckOutputTarget(const std::string& path);

// The same verdict for a file type as lstat or fstat gives it (st_mode):
// ok for a regular file, otherwise kRefused with the texts above.
Error CheckOutputMode(mode_t mode);

// The mode a file made now gets: 0666 less the process's umask, as a
// shell's ">" or open(2) with 0666 makes it. Read from /proc/self/status
// (umask(2) cannot be read without being changed, and changing it races
// with other threads' opens); without /proc, the umask the process had
// when it started. Any thread.
mode_t NewFileMode();

// Writes `text` as the whole of the file at `path`, after the check above
// (a refused target is never touched), with mode NewFileMode(). Failures,
// with the temporary file removed and `path` untouched: kIo with the errno
// text of the failed step ("permission denied"), or kRefused as above. The
// caller names the file in its own message.
Error ReplaceFile(const std::string& path, std::string_view text,
                  const ReplaceOptions& options = {});

}  // namespace botwire

#endif  // BOTWIRE_BASE_FILE_REPLACE_H_
