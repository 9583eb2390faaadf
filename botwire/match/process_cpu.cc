/*
 * Turns the text of a /proc stat file into CPU time. Open finds the clock tick rate and keeps a
 * descriptor, Read fetches the text afresh through it, and ParseProcStatCpu adds up the tick
 * fields and converts them to nanoseconds.
 */
#include "botwire/match/process_cpu.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace botwire::match {

bool ParseProcStatCpu(std::string_view stat, long ticks_per_second,
                      std::chrono::nanoseconds* cpu) {
  // The command name may hold ")" itself: the fields start after the last.
  const size_t paren = stat.rfind(')');
  if (paren == std::string_view::npos || ticks_per_second <= 0) return false;
  std::string_view rest = stat.substr(paren + 1);
  // Field 3 is the first after the name; fields 14 to 17 are the times.
  int field = 2;
  // Four 64-bit values, and their sum times 1e9, fit in 128 bits; 64 bits could overflow before
  // the division.
  __int128 ticks = 0;
  while (field < 17) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) return false;
    size_t end = rest.find(' ');
    if (end == std::string_view::npos) end = rest.size();
    ++field;
    if (field >= 14) {
      int64_t v = 0;
      for (char c : rest.substr(0, end)) {
        // The bound keeps v * 10 + 9 within int64_t. A minus sign is no digit, so negative fields
        // fail here too.
        if (c < '0' || c > '9' || v > (INT64_MAX - 9) / 10) return false;
        v = v * 10 + (c - '0');
      }
      ticks += v;
    }
    rest.remove_prefix(end);
  }
  // For example, 50 ticks at 100 a second give 500000000 ns.
  const __int128 ns = ticks * 1000000000 / ticks_per_second;
  if (ns > INT64_MAX) return false;
  *cpu = std::chrono::nanoseconds(static_cast<int64_t>(ns));
  return true;
}

ProcessCpu::~ProcessCpu() {
  if (fd_ >= 0) close(fd_);
}

bool ProcessCpu::Open(pid_t pid) {
  if (fd_ >= 0) close(fd_);
  ticks_ = sysconf(_SC_CLK_TCK);
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
}

bool ProcessCpu::Read(std::chrono::nanoseconds* cpu) const {
  if (fd_ < 0) return false;
  char buf[1024];
  ssize_t n;
  do {
    // Offset 0 each time: the file position never moves, so one descriptor serves repeated
    // readings.
    n = pread(fd_, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  // A reaped process's file reads as an error (ESRCH).
  if (n <= 0) return false;
  return ParseProcStatCpu(std::string_view(buf, static_cast<size_t>(n)), ticks_, cpu);
}

}  // namespace botwire::match
