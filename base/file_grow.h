// Opening a file that a program writes as it grows (a log, a list of
// times): never through a symbolic link, and only a regular file, so that
// an output name pointed at /dev/null, a FIFO or another user's file
// cannot make the program write there.
//
// Any thread; calls share no state.
#ifndef BOTWIRE_BASE_FILE_GROW_H_
#define BOTWIRE_BASE_FILE_GROW_H_

#include <string>

#include "base/error.h"
#include "base/fdio.h"

namespace botwire {

enum class GrowMode {
  // Made when missing; written at its end (O_APPEND), so that each write
  // of one line stays whole beside other writers' lines.
  kAppend,
  // Made by this call (O_CREAT | O_EXCL), then written at its end: an
  // existing file is never taken over.
  kCreateNew,
};

// Opens `path` for writing as `mode` says and stores the descriptor (close
// on exec, blocking writes) in *fd. A file made gets NewFileMode()
// (file_replace.h). What stands at `path` is refused before it is opened,
// as CheckOutputTarget says ("is a symbolic link", "is a device", "is a
// FIFO", ...), and again after the open (O_NOFOLLOW, O_NONBLOCK so that a
// FIFO cannot hold the open up, then fstat), so that nothing put there in
// between is written either. Errors, with *fd untouched: kRefused with
// those texts, or "file exists" for kCreateNew; kIo with the errno text of
// the failed open ("no such file or directory", "permission denied"). The
// caller names the file in its own message.
Error OpenGrowingFile(const std::string& path, GrowMode mode, UniqueFd* fd);

}  // namespace botwire

#endif  // BOTWIRE_BASE_FILE_GROW_H_
