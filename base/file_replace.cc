#include "base/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errno_text.h"
#include "base/fdio.h"
#include "base/file_read.h"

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

// The umask at start, before any thread could open a file meanwhile: the
// fallback of NewFileMode.
const mode_t kStartUmask = [] {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}();

// The temporary name's part from the target's name: all of it, but short
// enough that ".NAME.XXXXXX" stays within a file name's 255 bytes.
constexpr size_t kMostNameBytes = 200;

}  // namespace

Error CheckOutputMode(mode_t mode) {
  const char* what = nullptr;
  switch (mode & S_IFMT) {
    case S_IFREG: return Error();
    case S_IFLNK: what = "is a symbolic link"; break;
    case S_IFDIR: what = "is a directory"; break;
    case S_IFCHR:
    case S_IFBLK: what = "is a device"; break;
    case S_IFIFO: what = "is a FIFO"; break;
    case S_IFSOCK: what = "is a socket"; break;
    default: what = "is not a regular file"; break;
  }
  return Error::Failure(ErrorCode::kRefused, what);
}

Error CheckOutputTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Error();
    return Error::Failure(ErrorCode::kIo, ErrnoText(errno));
  }
  return CheckOutputMode(st.st_mode);
}

mode_t NewFileMode() {
  std::string status;
  mode_t mask = kStartUmask;
  if (ReadWholeFile("/proc/self/status", 64 << 10, &status).ok()) {
    const size_t at = status.find("\nUmask:");
    if (at != std::string::npos) {
      mask = static_cast<mode_t>(strtoul(status.c_str() + at + 7, nullptr, 8));
    }
  }
  return 0666 & ~mask & 0777;
}

Error ReplaceFile(const std::string& path, std::string_view text, const ReplaceOptions& options) {
  if (Error target = CheckOutputTarget(path); !target.ok()) return target;
  // ".NAME.XXXXXX" in the target's directory: the rename stays within one
  // file system, and a directory listing passes over the hidden name.
  // mkostemp makes it with O_EXCL, so a file or link planted at any name
  // is never opened.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = dir + "." + name.substr(0, kMostNameBytes) + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Error::Failure(ErrorCode::kIo, ErrnoText(errno));
  // mkostemp gives 0600; the file takes the mode a new file would have.
  int err = fchmod(fd, NewFileMode()) == 0 ? 0 : errno;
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
    return Error::Failure(
        err == EEXIST && !options.may_replace ? ErrorCode::kRefused : ErrorCode::kIo,
        ErrnoText(err));
  }
  return Error();
}

}  // namespace botwire
