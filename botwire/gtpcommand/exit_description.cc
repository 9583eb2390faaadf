/*
 * Turns a waitpid status into the text shown for a process's end. DescribeWaitStatus tests the
 * status with the wait macros, and for a death or stop by signal it fetches the signal's words
 * through SignalText. SignalText falls back to the number where SignalDescription has no words.
 * Nothing is stored between calls.
 */
#include "botwire/gtpcommand/exit_description.h"

#include <signal.h>
#include <sys/wait.h>

namespace botwire::gtpcommand {

// The results are string literals, so the pointer stays valid for good and is never null; callers
// may look at its first character unchecked.
const char* SignalDescription(int sig) {
  // Linux has neither SIGEMT nor SIGINFO.
  switch (sig) {
    case SIGHUP: return "hangup";
    case SIGINT: return "interrupt";
    case SIGQUIT: return "quit";
    case SIGILL: return "illegal instruction";
    case SIGTRAP: return "trace/BPT trap";
    case SIGABRT: return "abort trap";
    case SIGFPE: return "floating point exception";
    case SIGKILL: return "killed";
    case SIGBUS: return "bus error";
    case SIGSEGV: return "segmentation fault";
    case SIGSYS: return "bad system call";
    case SIGPIPE: return "broken pipe";
    case SIGALRM: return "alarm clock";
    case SIGTERM: return "terminated";
    case SIGURG: return "urgent I/O condition";
    case SIGSTOP: return "suspended (signal)";
    case SIGTSTP: return "suspended";
    case SIGCONT: return "continued";
    case SIGCHLD: return "child exited";
    case SIGTTIN: return "stopped (tty input)";
    case SIGTTOU: return "stopped (tty output)";
    case SIGIO: return "I/O possible";
    case SIGXCPU: return "cputime limit exceeded";
    case SIGXFSZ: return "filesize limit exceeded";
    case SIGVTALRM: return "virtual timer expired";
    case SIGPROF: return "profiling timer expired";
    case SIGWINCH: return "window size changes";
    case SIGUSR1: return "user defined signal 1";
    case SIGUSR2: return "user defined signal 2";
    default: return "";
  }
}

namespace {

std::string SignalText(int sig) {
  const char* description = SignalDescription(sig);
  // An empty description marks a signal outside the table, which is then named by number.
  if (*description == '\0') return "signal " + std::to_string(sig);
  return description;
}

}  // namespace

std::string DescribeWaitStatus(int status) {
  // Status 256 carries code 1 in its second byte and reads "exit status 1".
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    std::string text = "signal: " + SignalText(WTERMSIG(status));
    // Status 139 is 11 with the core bit 128, giving "signal: segmentation fault (core dumped)".
    if (WCOREDUMP(status)) text += " (core dumped)";
    return text;
  }
  // The watcher waits without WUNTRACED or WCONTINUED, so these do not
  // reach it; they are described for completeness.
  if (WIFSTOPPED(status)) return "stop signal: " + SignalText(WSTOPSIG(status));
  if (WIFCONTINUED(status)) return "continued";
  // No macro matched, so the raw status is printed, not an extracted code.
  return "exit status " + std::to_string(status);
}

}  // namespace botwire::gtpcommand
