#include "base/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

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

// Six letters and digits that no other writer of this process, and most
// likely of no other process, uses at the same time.
std::string TemporarySuffix() {
  static std::atomic<uint64_t> serial{0};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    bits = (static_cast<uint64_t>(getpid()) << 32) ^ serial.fetch_add(1) ^
           static_cast<uint64_t>(time(nullptr));
  }
  std::string suffix;
  for (int i = 0; i < 6; ++i, bits /= 62) suffix += kChars[bits % 62];
  return suffix;
}

}  // namespace

Error CheckOutputTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Error();
    return Error::Failure(ErrorCode::kIo, ErrnoText(errno));
  }
  const char* what = nullptr;
  switch (st.st_mode & S_IFMT) {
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

Error ReplaceFile(const std::string& path, std::string_view text, const ReplaceOptions& options) {
  if (Error target = CheckOutputTarget(path); !target.ok()) return target;
  // ".NAME.XXXXXX" in the target's directory: the rename stays within one
  // file system, and a directory listing passes over the hidden name.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Created exclusively (never an existing file or a link) with mode 0644
  // less the umask, as a plain open would make the file.
  std::string temporary;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temporary = dir + "." + name + "." + TemporarySuffix();
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Error::Failure(ErrorCode::kIo, ErrnoText(errno));
  int err = WriteAll(fd, text);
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
