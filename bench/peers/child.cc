#include "bench/peers/child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/errno_text.h"
#include "base/fdio.h"
#include "botwire/gtpcommand/spawn.h"

namespace bench::peers {
namespace {

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Reads once, at most `size` bytes (at most 64 KiB), into *to; returns the
// count, 0 at end of stream, -1 on error.
ssize_t ReadSome(int fd, size_t size, std::string* to) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, std::min(size, sizeof buf));
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) to->append(buf, static_cast<size_t>(n));
    return n;
  }
}

// One owned descriptor, closed when it goes.
struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// A close-on-exec pipe (its ends are above 2: the standard descriptors are
// open). False with the reason in *error when there is none.
bool MakePipe(Fd* read_end, Fd* write_end, std::string* error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = "pipe: " + botwire::ErrnoText(errno);
    return false;
  }
  read_end->fd = fds[0];
  write_end->fd = fds[1];
  return true;
}

}  // namespace

bool Child::Start(const std::string& path, const std::vector<std::string>& args,
                  std::string* error, bool null_output) {
  // Every end is closed on return but those handed to *this.
  Fd in_read, in_write, out_read, out_write, err_read, err_write;
  if (!MakePipe(&in_read, &in_write, error)) return false;
  if (null_output) {
    out_write.fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (out_write.fd < 0) {
      *error = "open /dev/null: " + botwire::ErrnoText(errno);
      return false;
    }
  } else if (!MakePipe(&out_read, &out_write, error)) {
    return false;
  }
  if (!MakePipe(&err_read, &err_write, error)) return false;
  pid_t pid = -1;
  botwire::Error started = botwire::gtpcommand::SpawnProgram(
      path, path, args, {in_read.fd, out_write.fd, err_write.fd}, false, "", &pid);
  if (!started.ok()) {
    *error = started.text();
    return false;
  }
  pid_ = pid;
  in_ = std::exchange(in_write.fd, -1);
  out_ = std::exchange(out_read.fd, -1);
  err_ = std::exchange(err_read.fd, -1);
  return true;
}

Child::~Child() {
  CloseInput();
  CloseFd(&out_);
  CloseFd(&err_);
  Wait(nullptr);
}

void Child::CloseInput() { CloseFd(&in_); }

int Child::Wait(rusage* usage) {
  if (pid_ < 0) return -1;
  int status = 0;
  rusage ignored;
  while (wait4(pid_, &status, 0, usage != nullptr ? usage : &ignored) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  pid_ = -1;
  return status;
}

bool ReadPast(int fd, std::string_view marker, std::string* pending) {
  for (;;) {
    size_t at = pending->find(marker);
    if (at != std::string::npos) {
      pending->erase(0, at + marker.size());
      return true;
    }
    if (ReadSome(fd, 4096, pending) <= 0) return false;
  }
}

bool PollExchange(Child& child, std::string_view command, size_t read_size,
                  std::string* err_text) {
  std::string line(command);
  line.push_back('\n');
  if (botwire::WriteAll(child.in(), line) != 0) return false;
  std::string out;
  for (;;) {
    pollfd fds[2] = {{child.out(), POLLIN, 0}, {child.err(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Standard error first: what is there now was written before the
    // answer that may be waiting beside it.
    if (fds[1].revents != 0 && ReadSome(child.err(), read_size, err_text) <= 0) return false;
    if (fds[0].revents != 0) {
      if (ReadSome(child.out(), read_size, &out) <= 0) return false;
      if (out.find("\n\n") != std::string::npos) {
        // What the peer wrote on standard error before its answer is in
        // that pipe by now: take it too, as the link does.
        for (int waiting = 0; ioctl(child.err(), FIONREAD, &waiting) == 0 && waiting > 0;) {
          if (ReadSome(child.err(), read_size, err_text) <= 0) return false;
        }
        return true;
      }
    }
  }
}

void PrintRow(std::string_view figure, std::string_view value, std::string_view floor,
              double ratio, std::string_view goal, std::string_view met) {
  char ratio_text[32] = "-";
  if (!std::isnan(ratio)) std::snprintf(ratio_text, sizeof ratio_text, "%.3f", ratio);
  std::string row = "@row\t";
  for (std::string_view field : {figure, value, floor, std::string_view(ratio_text), goal}) {
    row.append(field);
    row.push_back('\t');
  }
  row.append(met);
  row.push_back('\n');
  std::fflush(stdout);  // after whatever the benchmark library printed
  botwire::WriteAll(1, row);
}

std::string Fixed(double value, int digits, std::string_view unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  std::string out(text);
  if (!unit.empty()) {
    out.push_back(' ');
    out.append(unit);
  }
  return out;
}

bool SmallRun(std::vector<char*>* args) {
  bool small = false;
  for (size_t i = 0; i < args->size();) {
    if (std::strcmp((*args)[i], "--small") == 0) {
      small = true;
      args->erase(args->begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  const char* env = std::getenv("BENCH_SMALL");
  if (env != nullptr && env[0] != '\0' && std::strcmp(env, "0") != 0) small = true;
  return small;
}

}  // namespace bench::peers
