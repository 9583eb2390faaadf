#include "base/file_grow.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/errno_text.h"
#include "base/file_replace.h"

namespace botwire {

Error OpenGrowingFile(const std::string& path, GrowMode mode, UniqueFd* fd) {
  // The look first: a device or a FIFO is never opened at all (opening
  // some devices does something).
  if (Error target = CheckOutputTarget(path); !target.ok()) return target;
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (mode == GrowMode::kCreateNew) flags |= O_EXCL;
  UniqueFd opened(open(path.c_str(), flags, NewFileMode()));
  if (opened.get() < 0) {
    const int err = errno;
    if (err == ELOOP) return Error::Failure(ErrorCode::kRefused, "is a symbolic link");
    if (err == EEXIST) return Error::Failure(ErrorCode::kRefused, "file exists");
    return Error::Failure(ErrorCode::kIo, ErrnoText(err));
  }
  struct stat st;
  if (fstat(opened.get(), &st) != 0) return Error::Failure(ErrorCode::kIo, ErrnoText(errno));
  if (Error regular = CheckOutputMode(st.st_mode); !regular.ok()) return regular;
  // Writes wait as they would on any file.
  if (fcntl(opened.get(), F_SETFL, O_APPEND) != 0) {
    return Error::Failure(ErrorCode::kIo, ErrnoText(errno));
  }
  fd->reset(opened.release());
  return Error();
}

}  // namespace botwire
