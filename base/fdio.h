// Small descriptor helpers shared by the link and every program.
#ifndef BOTWIRE_BASE_FDIO_H_
#define BOTWIRE_BASE_FDIO_H_

#include <unistd.h>

#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>

namespace botwire {

// One owned descriptor: closed by reset and by the destructor, unless
// released. -1: none. Not copyable; used by one flow at a time.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(-1); }
  int get() const { return fd_; }
  // Hands the descriptor over to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Writes all of `bytes` to `fd`: one write() in the normal case, more only
// when the kernel takes part of it; retries on EINTR. Returns the errno of a
// failed write, 0 on success. Any thread; used for every line on standard
// output so that a line never mixes with another task's line.
int WriteAll(int fd, std::string_view bytes);

// The same for a text given in pieces, written with writev() so that a
// long text is never copied to be joined. At most 16 pieces.
int WriteAll(int fd, std::span<const std::string_view> pieces);
int WriteAll(int fd, std::initializer_list<std::string_view> pieces);

// Writes one whole line to standard output or standard error with
// WriteAll. The link ignores SIGPIPE so that a write to a dead engine comes
// back as an error; for the program's own output that would turn
// `botwire | head` into a run that goes on writing into nothing. So when
// the reader of `fd` has gone (EPIPE), the program ends the way a broken
// pipe ends it by default: by SIGPIPE. Other failures are ignored. Any
// thread.
void WriteLine(int fd, std::string_view line);
// The same for a line given in pieces (see WriteAll).
void WriteLine(int fd, std::span<const std::string_view> pieces);
void WriteLine(int fd, std::initializer_list<std::string_view> pieces);

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no pipe end ever takes one of those numbers. Call first thing in main.
void ReserveStandardDescriptors();

}  // namespace botwire

#endif  // BOTWIRE_BASE_FDIO_H_
