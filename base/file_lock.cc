#include "base/file_lock.h"

#include <errno.h>
#include <sys/file.h>

#include "base/errno_text.h"
#include "base/file_grow.h"

namespace botwire {

Error FileLock::Take(const std::string& path, std::unique_ptr<FileLock>* lock) {
  const std::string name = path + ".lock";
  UniqueFd fd;
  if (Error opened = OpenGrowingFile(name, GrowMode::kAppend, &fd); !opened.ok()) {
    return Error::Failure(opened.code(), name + ": " + opened.text());
  }
  int err = 0;
  do {
    err = flock(fd.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  } while (err == EINTR);
  if (err == EWOULDBLOCK) return Error::Failure(ErrorCode::kRefused, "in use by another run");
  if (err != 0) return Error::Failure(ErrorCode::kIo, name + ": " + ErrnoText(err));
  lock->reset(new FileLock(fd.release()));
  return Error();
}

}  // namespace botwire
