// The CPU time of a process, read from /proc/PID/stat through a descriptor
// kept open, so that a reading around every genmove costs one pread and no
// open.
//
// A reading is the process's own user and system time plus that of the
// children it has waited for (fields 14 to 17), plus the same of the
// children that are still running, and of theirs (the children lists of
// /proc/PID/task/PID/children, kept open beside the stat file). So an
// engine started by a script that does not exec it (the script waits for
// it, and the engine's time reaches the script's reading only once it has
// ended) is counted as it runs, and so is an engine that runs its search in
// children, reaped or not. Processes that have left the tree (orphans) are
// counted by their own readings. A total can go down between two readings
// when a descendant leaves the tree without being reaped inside it.
//
// Only the main thread's children are seen: a child forked by another
// thread of the engine is counted once it is reaped. Most engines run no
// children: once the first kChildrenPeriod readings have looked, and while
// the last look found none, the list is looked at only every
// kChildrenPeriod readings, so that a reading costs one pread; a tree found
// is followed at every reading.
//
// A ProcessCpu is used by one flow at a time. It owns its descriptors.
#ifndef BOTWIRE_SUPERVISE_PROCESS_CPU_H_
#define BOTWIRE_SUPERVISE_PROCESS_CPU_H_

#include <sys/types.h>

#include <chrono>
#include <string_view>

namespace botwire::supervise {

// Reads the CPU time out of the text of a /proc/PID/stat file: the sum of
// UTIME, STIME, CUTIME and CSTIME (base/proc_stat.h), in clock ticks of
// `ticks_per_second`. False when that parser refuses the text, or the sum
// does not fit. Pure; any thread.
bool ParseProcStatCpu(std::string_view stat, long ticks_per_second,
                      std::chrono::nanoseconds* cpu);

class ProcessCpu {
 public:
  ProcessCpu() = default;
  ~ProcessCpu();
  ProcessCpu(const ProcessCpu&) = delete;
  ProcessCpu& operator=(const ProcessCpu&) = delete;

  // Opens /proc/PID/stat of `pid`. False when it cannot (the process is
  // gone, or /proc is not there); Read then gives false.
  bool Open(pid_t pid);

  // The CPU time the process and its tree have used so far (see the top).
  // False when the process's own stat cannot be read (it has been reaped);
  // *cpu is then unchanged. A descendant that cannot be read (it ended
  // meanwhile) counts nothing.
  bool Read(std::chrono::nanoseconds* cpu) const;

  // At most this many descendants, and this deep, are read per reading: a
  // process that forks without end cannot make a reading unbounded.
  static constexpr int kMaxDescendants = 256;
  static constexpr int kMaxDepth = 8;
  static constexpr int kChildrenPeriod = 16;

 private:
  int fd_ = -1;
  int children_fd_ = -1;  // the main thread's children list; -1 without one
  // Readings left before the children list is looked at again; 0 while
  // the last look found children.
  mutable int children_skip_ = 0;
  mutable int looks_ = 0;  // looks at the list so far, up to kChildrenPeriod
  long ticks_ = 100;
};

}  // namespace botwire::supervise

#endif  // BOTWIRE_SUPERVISE_PROCESS_CPU_H_
