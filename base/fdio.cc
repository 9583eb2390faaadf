/*
 * Loops on write or writev until the kernel has taken every byte, and reports failure as an errno
 * value. The list form passes through the span form, so pieces share one loop. Each WriteLine
 * hands its result to EndOnBrokenPipe, which acts on EPIPE alone and drops other errors.
 */
#include "base/fdio.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

namespace botwire {

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int WriteAll(int fd, std::initializer_list<std::string_view> pieces) {
  return WriteAll(fd, std::span<const std::string_view>(pieces.begin(), pieces.size()));
}

int WriteAll(int fd, std::span<const std::string_view> pieces) {
  constexpr size_t kMaxPieces = 16;
  iovec iov[kMaxPieces];
  size_t count = 0;
  for (std::string_view piece : pieces) {
    // Empty pieces take no slot, so they do not count towards the limit, which is checked before
    // any byte is written.
    if (piece.empty()) continue;
    if (count == kMaxPieces) return EINVAL;
    iov[count++] = {const_cast<char*>(piece.data()), piece.size()};
  }
  size_t first = 0;
  while (first < count) {
    ssize_t n = writev(fd, iov + first, static_cast<int>(count - first));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Step past what the kernel took: whole pieces, then part of one.
    auto left = static_cast<size_t>(n);
    // With pieces of 3 and 5 bytes and n = 4, the first is passed, left becomes 1, and the second
    // resumes at its byte 1 with 4 to go.
    while (first < count && left >= iov[first].iov_len) {
      left -= iov[first].iov_len;
      ++first;
    }
    if (left > 0) {
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
    }
  }
  return 0;
}

namespace {

void EndOnBrokenPipe(int err) {
  if (err == EPIPE) {
    // The default action must be back before raise, since an ignored signal would be discarded and
    // the program would run on.
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
  }
}

}  // namespace

void WriteLine(int fd, std::string_view line) { EndOnBrokenPipe(WriteAll(fd, line)); }

void WriteLine(int fd, std::span<const std::string_view> pieces) {
  EndOnBrokenPipe(WriteAll(fd, pieces));
}

void WriteLine(int fd, std::initializer_list<std::string_view> pieces) {
  EndOnBrokenPipe(WriteAll(fd, pieces));
}

void ReserveStandardDescriptors() {
  // In order, so that each open takes the lowest free number: the one that
  // is closed.
  for (int fd = 0; fd <= 2; ++fd) {
    // F_GETFD only probes the number, leaving an open descriptor as it was.
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int null_fd = open("/dev/null", O_RDWR);
      if (null_fd >= 0 && null_fd != fd) close(null_fd);
    }
  }
}

}  // namespace botwire
