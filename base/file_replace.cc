#include "base/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errno_text.h"
#include "base/fdio.h"

namespace botwire {
namespace {

// Renames `from` to `to` unless `to` exists. A file system without
// RENAME_NOREPLACE gets a hard link, which refuses an existing name the
// same way and is as atomic.
bool RenameNoReplace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (link(from, to) != 0) return false;
  unlink(from);
  return true;
}

}  // namespace

Error ReplaceFile(const std::string& path, std::string_view text, const ReplaceOptions& options) {
  // ".NAME.XXXXXX" in the target's directory: the rename stays within one
  // file system, and a directory listing passes over the hidden name.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = dir + "." + name + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Error::Failure(ErrorCode::kIo, ErrnoText(errno));
  int err = fchmod(fd, 0644) != 0 ? errno : 0;
  if (err == 0) err = WriteAll(fd, text);
  if (err == 0 && options.sync && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0) {
    const bool renamed = options.may_replace ? rename(temporary.c_str(), path.c_str()) == 0
                                             : RenameNoReplace(temporary.c_str(), path.c_str());
    if (!renamed) err = errno;
  }
  if (err != 0) {
    unlink(temporary.c_str());
    return Error::Failure(err == EEXIST && !options.may_replace ? ErrorCode::kRefused : ErrorCode::kIo,
                          ErrnoText(err));
  }
  return Error();
}

}  // namespace botwire
