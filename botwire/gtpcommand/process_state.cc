#include "botwire/gtpcommand/process_state.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace botwire::gtpcommand {
namespace {

// The kernel's per-task flag "getting shut down" (PF_EXITING), set at the
// start of the exit path, before the process's files are closed.
constexpr uint64_t kExitingFlag = 0x4;

}  // namespace

bool ProcessEnding(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char buf[1024];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
  }
  close(fd);
  if (n <= 0) return true;
  // "PID (COMM) STATE PPID PGRP SESSION TTY TPGID FLAGS ...": COMM may hold
  // blanks and parentheses, so the fields are counted from its last ")".
  std::string_view stat(buf, static_cast<size_t>(n));
  const size_t close_paren = stat.rfind(')');
  if (close_paren == std::string_view::npos) return true;
  stat.remove_prefix(close_paren + 1);
  std::string_view fields[7];
  size_t count = 0;
  size_t i = 0;
  while (count < 7) {
    while (i < stat.size() && stat[i] == ' ') ++i;
    if (i >= stat.size()) return true;
    size_t end = stat.find(' ', i);
    if (end == std::string_view::npos) end = stat.size();
    fields[count++] = stat.substr(i, end - i);
    i = end;
  }
  if (fields[0] == "Z" || fields[0] == "X" || fields[0] == "x") return true;
  uint64_t flags = 0;
  for (char c : fields[6]) {
    if (c < '0' || c > '9') return true;
    // The flags are a 32-bit field in practice; a longer run of digits is
    // unreadable, not a reason to overflow.
    if (flags > (UINT64_MAX - 9) / 10) return true;
    flags = flags * 10 + static_cast<uint64_t>(c - '0');
  }
  return (flags & kExitingFlag) != 0;
}

}  // namespace botwire::gtpcommand
