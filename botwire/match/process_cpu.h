// The CPU time of a process, read from /proc/PID/stat through a descriptor
// kept open, so that a reading around every genmove costs one pread and no
// open.
//
// A reading is the process's own user and system time plus that of the
// children it has waited for (fields 14 to 17), so an engine that runs its
// search in children and reaps them is counted whole; processes it leaves
// running are counted by their own readings.
//
// A ProcessCpu is used by one flow at a time. It owns its descriptor.
#ifndef BOTWIRE_MATCH_PROCESS_CPU_H_
#define BOTWIRE_MATCH_PROCESS_CPU_H_

#include <sys/types.h>

#include <chrono>
#include <string_view>

namespace botwire::match {

// Reads the CPU time out of the text of a /proc/PID/stat file: fields 14
// to 17 after the command name in parentheses (which may itself hold
// parentheses and blanks), in clock ticks of `ticks_per_second`. False when
// the text has not that form. Pure; any thread.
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

  // The CPU time the process has used so far. False when it cannot be read
  // (the process has been reaped); *cpu is then unchanged.
  bool Read(std::chrono::nanoseconds* cpu) const;

 private:
  int fd_ = -1;
  long ticks_ = 100;
};

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_PROCESS_CPU_H_
