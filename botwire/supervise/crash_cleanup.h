// The last line of defence for engines when the match program itself
// fails hard: on SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT (a failed
// assertion, std::terminate) it sends SIGKILL to the process group of every
// engine still noted and to every process that carries a marker of this
// match (engine_marker.h: an engine's descendants, also those that left its
// group or its session), then dies of the same signal with its default
// action.
//
// Engines are normally ended in order by their games (GTPSession::End);
// this only covers an end that never reaches those. Each engine leads a
// process group of its own, and a group is noted from its start until its
// session has reaped the engine. A group whose leader is reaped and whose
// members are all gone may see its number reused before it is forgotten;
// that window is a few instructions wide and the handler only runs when
// the program is already lost. Marked processes are found by reading
// /proc/PID/environ of every process and signalled through a pidfd opened
// before the read, so a pid reused meanwhile is never signalled. A process
// whose environment cannot be read (another user's, a non-dumpable one)
// or that cleared the marker escapes unless it is in a noted group.
// Everything the handler does is async-signal-safe: system calls on its
// own stack buffers, no allocation.
#ifndef BOTWIRE_SUPERVISE_CRASH_CLEANUP_H_
#define BOTWIRE_SUPERVISE_CRASH_CLEANUP_H_

#include <sys/types.h>

namespace botwire::supervise {

// Installs the handlers and fixes the marker this process hands out (it
// includes the pid). Call once, in main's flow, before any engine starts.
void InstallCrashCleanup();

// Notes and forgets the process group led by engine `pid`. Any thread;
// both are lock-free. At most 4096 groups are noted at once; beyond that a
// group is not noted (and only its orderly end and its marker cover it).
void NoteEngineGroup(pid_t pid);
void ForgetEngineGroup(pid_t pid);

}  // namespace botwire::supervise

#endif  // BOTWIRE_SUPERVISE_CRASH_CLEANUP_H_
