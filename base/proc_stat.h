// The fields of /proc/PID/stat that the programs read: the state and
// family of a process (its parent, group and session), its flags, and its
// CPU time in clock ticks. The one parser of that line, for every reader
// (the link's check for an ending child, the orphan reaper, the CPU
// readings, the tests and the benchmarks).
//
// The line is "PID (COMM) STATE PPID PGRP SESSION TTY TPGID FLAGS MINFLT
// CMINFLT MAJFLT CMAJFLT UTIME STIME CUTIME CSTIME PRIORITY NICE THREADS
// ITREALVALUE STARTTIME ...". COMM is the process's own name, cut to 15
// bytes, and may hold blanks and parentheses ("a) (b"): the fields are
// counted from the last ")" of the line.
//
// Pure functions but for ReadProcStat, which reads /proc; any thread.
#ifndef BOTWIRE_BASE_PROC_STAT_H_
#define BOTWIRE_BASE_PROC_STAT_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace botwire {

struct ProcStat {
  pid_t pid = 0;
  std::string command;  // COMM, without its parentheses
  char state = 0;       // 'R', 'S', 'D', 'Z' (ended, not reaped), 'X', ...
  pid_t ppid = 0;
  pid_t pgrp = 0;
  pid_t session = 0;
  uint64_t flags = 0;  // the kernel's per-task flags (PF_*)
  // In clock ticks (sysconf(_SC_CLK_TCK) a second): the process's own user
  // and system time, and the same of the children it has waited for.
  uint64_t utime = 0;
  uint64_t stime = 0;
  uint64_t cutime = 0;
  uint64_t cstime = 0;
  uint64_t starttime = 0;  // ticks after boot at which it started
};

// Parses the text of a stat file into *stat. False, with *stat
// unspecified, when the text is not such a line through STARTTIME: no "("
// or ")", a field missing (a line cut short), a state that is not one
// character, or a field given here that is not a decimal number within
// its type (a sign, a letter, more digits than it holds). Fields past
// STARTTIME are not looked at.
bool ParseProcStat(std::string_view text, ProcStat* stat);

// Stat lines are a few hundred bytes; this cap leaves room to spare.
constexpr size_t kProcStatCap = 4096;

// Reads /proc/PID/stat of `pid` through base/file_read.h and parses it.
// Failures: kIo with the errno text of the open or read ("no such file or
// directory" for a process that is gone or was never there, "no such
// process" for one reaped while it was read); kTooLarge past kProcStatCap;
// kFailed, "unreadable /proc/PID/stat", when the text does not parse.
// *stat is unspecified on failure.
Error ReadProcStat(pid_t pid, ProcStat* stat);

// The path of the stat file of `pid`: "/proc/PID/stat".
std::string ProcStatPath(pid_t pid);

// The process ids of a children list (/proc/PID/task/TID/children,
// "12 345 "), in order: each run of digits, anything else between them. A
// run that is no process id (0, or beyond 32 bits) is skipped. Pure.
std::vector<pid_t> ParsePidList(std::string_view text);

}  // namespace botwire

#endif  // BOTWIRE_BASE_PROC_STAT_H_
