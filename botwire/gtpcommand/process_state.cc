#include "botwire/gtpcommand/process_state.h"

#include <cstdint>

#include "base/proc_stat.h"

namespace botwire::gtpcommand {
namespace {

// The kernel's per-task flag "getting shut down" (PF_EXITING), set at the
// start of the exit path, before the process's files are closed.
constexpr uint64_t kExitingFlag = 0x4;

}  // namespace

bool ProcessEnding(pid_t pid) {
  ProcStat stat;
  if (!ReadProcStat(pid, &stat).ok()) return true;
  if (stat.state == 'Z' || stat.state == 'X' || stat.state == 'x') return true;
  return (stat.flags & kExitingFlag) != 0;
}

}  // namespace botwire::gtpcommand
