// A lock that one run of a program holds on an output file while it reads
// and rewrites it, so that two runs on one file refuse each other instead of
// one losing the other's work.
//
// The lock is flock(2) LOCK_EX on a file beside the output, "PATH.lock",
// which is made when missing and left in place after the run: removing it
// would let a third run lock a new file while the second still holds the
// old one. The lock ends when the FileLock goes (or the process does: the
// kernel drops it with the descriptor). A FileLock is owned by one flow;
// two FileLocks of one path conflict in one process too.
#ifndef BOTWIRE_BASE_FILE_LOCK_H_
#define BOTWIRE_BASE_FILE_LOCK_H_

#include <memory>
#include <string>

#include "base/error.h"
#include "base/fdio.h"

namespace botwire {

class FileLock {
 public:
  // Takes the lock of `path` without waiting and stores it in *lock.
  // "PATH.lock" is opened as a growing file is (file_grow.h: never through
  // a link, only a regular file). Errors, with *lock untouched: kRefused
  // "in use by another run" when another holds the lock; for the lock file
  // itself, its name and OpenGrowingFile's text ("PATH.lock: is a
  // symbolic link", kRefused; "PATH.lock: permission denied", kIo); kIo
  // "PATH.lock: ERRNO TEXT" when flock fails otherwise. The caller names
  // `path` in its own message.
  static Error Take(const std::string& path, std::unique_ptr<FileLock>* lock);

  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(int fd) : fd_(fd) {}

  UniqueFd fd_;  // holds the lock
};

}  // namespace botwire

#endif  // BOTWIRE_BASE_FILE_LOCK_H_
