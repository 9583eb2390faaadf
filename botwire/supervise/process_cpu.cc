#include "botwire/supervise/process_cpu.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/file_read.h"
#include "base/proc_stat.h"

namespace botwire::supervise {

bool ParseProcStatCpu(std::string_view stat, long ticks_per_second,
                      std::chrono::nanoseconds* cpu) {
  botwire::ProcStat fields;
  if (ticks_per_second <= 0 || !botwire::ParseProcStat(stat, &fields)) return false;
  const __int128 ticks = static_cast<__int128>(fields.utime) + fields.stime + fields.cutime +
                         fields.cstime;
  const __int128 ns = ticks * 1000000000 / ticks_per_second;
  if (ns > INT64_MAX) return false;
  *cpu = std::chrono::nanoseconds(static_cast<int64_t>(ns));
  return true;
}

namespace {

// A children list names each child in at most 8 bytes ("4194303 "): this
// cap is half a million children, of which a reading follows at most
// kMaxDescendants.
constexpr size_t kChildrenListCap = 4 << 20;

// One stat file's CPU; false when it cannot be read (ESRCH once reaped).
bool ReadStat(int fd, long ticks, std::chrono::nanoseconds* cpu) {
  char buf[1024];
  ssize_t n;
  do {
    n = pread(fd, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  return ParseProcStatCpu(std::string_view(buf, static_cast<size_t>(n)), ticks, cpu);
}

int OpenChildren(pid_t pid) {
  const std::string path =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Adds the CPU of the live children listed by `children_fd`, and of theirs,
// to *total; *budget counts down the descendants still to be read. Returns
// whether the list named any child.
bool AddDescendants(int children_fd, long ticks, int depth, int* budget,
                    std::chrono::nanoseconds* total) {
  if (children_fd < 0 || depth > ProcessCpu::kMaxDepth) return false;
  std::string list;
  // A list that cannot be read whole (the child ended meanwhile) names no
  // child.
  if (!botwire::ReadWholeDescriptor(children_fd, kChildrenListCap, &list).ok()) list.clear();
  const std::vector<pid_t> children = botwire::ParsePidList(list);
  for (pid_t child : children) {
    if (--*budget < 0) break;
    const int fd = open(botwire::ProcStatPath(child).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::chrono::nanoseconds cpu{0};
    if (ReadStat(fd, ticks, &cpu)) *total += cpu;
    close(fd);
    const int grand = OpenChildren(child);
    if (grand >= 0) {
      AddDescendants(grand, ticks, depth + 1, budget, total);
      close(grand);
    }
  }
  return !children.empty();
}

}  // namespace

ProcessCpu::~ProcessCpu() {
  if (fd_ >= 0) close(fd_);
  if (children_fd_ >= 0) close(children_fd_);
}

bool ProcessCpu::Open(pid_t pid) {
  if (fd_ >= 0) close(fd_);
  if (children_fd_ >= 0) close(children_fd_);
  ticks_ = sysconf(_SC_CLK_TCK);
  fd_ = open(botwire::ProcStatPath(pid).c_str(), O_RDONLY | O_CLOEXEC);
  children_fd_ = fd_ >= 0 ? OpenChildren(pid) : -1;
  children_skip_ = 0;
  looks_ = 0;
  return fd_ >= 0;
}

bool ProcessCpu::Read(std::chrono::nanoseconds* cpu) const {
  if (fd_ < 0) return false;
  std::chrono::nanoseconds total{0};
  // A reaped process's file reads as an error (ESRCH).
  if (!ReadStat(fd_, ticks_, &total)) return false;
  if (children_skip_ > 0) {
    --children_skip_;
  } else {
    int budget = kMaxDescendants;
    const bool found = AddDescendants(children_fd_, ticks_, 1, &budget, &total);
    // A script starts its engine soon after it starts itself: the first
    // readings all look.
    if (looks_ < kChildrenPeriod) ++looks_;
    children_skip_ = found || looks_ < kChildrenPeriod ? 0 : kChildrenPeriod - 1;
  }
  *cpu = total;
  return true;
}

}  // namespace botwire::supervise
