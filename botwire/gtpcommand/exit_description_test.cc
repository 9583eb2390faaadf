/*
 * Checks the texts for process ends against statuses built by hand, so no child has to be started
 * or killed. Exited and Signaled lay out the bits, one table test runs the statuses through
 * DescribeWaitStatus, and a second asks SignalDescription for each signal directly.
 */
#include "botwire/gtpcommand/exit_description.h"

#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "gtest/gtest.h"

namespace botwire::gtpcommand {
namespace {

// Wait statuses in the kernel's layout: exit code in bits 8 to 15; for a
// signal, its number in bits 0 to 6 and the core flag in bit 7.
constexpr int Exited(int code) { return code << 8; }
// SIGSEGV is 11, so with the core flag the status is 11 | 0x80 = 139, and without it plain 11.
constexpr int Signaled(int sig, bool core = false) { return sig | (core ? 0x80 : 0); }

// The last three signals have no words and must appear by number. SIGRTMIN is settled at run time
// by the C library, so its expected text is computed rather than written out.
TEST(DescribeWaitStatusTest, ExitsAndSignals) {
  struct Case {
    int status;
    std::string text;
  } cases[] = {
      {Exited(0), "exit status 0"},
      {Exited(1), "exit status 1"},
      {Exited(255), "exit status 255"},
      {Signaled(SIGKILL), "signal: killed"},
      {Signaled(SIGSEGV), "signal: segmentation fault"},
      {Signaled(SIGSEGV, true), "signal: segmentation fault (core dumped)"},
      {Signaled(SIGABRT, true), "signal: abort trap (core dumped)"},
      {Signaled(SIGTRAP), "signal: trace/BPT trap"},
      {Signaled(SIGSTOP), "signal: suspended (signal)"},
      {Signaled(SIGPIPE), "signal: broken pipe"},
      {Signaled(SIGSTKFLT), "signal: signal 16"},
      {Signaled(SIGPWR), "signal: signal 30"},
      {Signaled(SIGRTMIN + 1), "signal: signal " + std::to_string(SIGRTMIN + 1)},
  };
  for (const Case& c : cases) {
    // The raw status is printed on failure, which tells the table rows apart.
    EXPECT_EQ(DescribeWaitStatus(c.status), c.text) << c.status;
  }
}

// The rows for 0, -1 and SIGRTMAX check that numbers outside the table give an empty text, not a
// null pointer.
TEST(SignalDescriptionTest, EveryLinuxSignalOfTheTable) {
  struct Case {
    int sig;
    const char* text;
  } cases[] = {
      {SIGHUP, "hangup"}, {SIGINT, "interrupt"}, {SIGQUIT, "quit"},
      {SIGILL, "illegal instruction"}, {SIGTRAP, "trace/BPT trap"}, {SIGABRT, "abort trap"},
      {SIGFPE, "floating point exception"}, {SIGKILL, "killed"}, {SIGBUS, "bus error"},
      {SIGSEGV, "segmentation fault"}, {SIGSYS, "bad system call"}, {SIGPIPE, "broken pipe"},
      {SIGALRM, "alarm clock"}, {SIGTERM, "terminated"}, {SIGURG, "urgent I/O condition"},
      {SIGSTOP, "suspended (signal)"}, {SIGTSTP, "suspended"}, {SIGCONT, "continued"},
      {SIGCHLD, "child exited"}, {SIGTTIN, "stopped (tty input)"},
      {SIGTTOU, "stopped (tty output)"}, {SIGIO, "I/O possible"},
      {SIGXCPU, "cputime limit exceeded"}, {SIGXFSZ, "filesize limit exceeded"},
      {SIGVTALRM, "virtual timer expired"}, {SIGPROF, "profiling timer expired"},
      {SIGWINCH, "window size changes"}, {SIGUSR1, "user defined signal 1"},
      {SIGUSR2, "user defined signal 2"}, {0, ""}, {-1, ""}, {SIGRTMAX, ""},
  };
  // Compares the characters; comparing the pointers would depend on how literals are merged.
  for (const Case& c : cases) EXPECT_STREQ(SignalDescription(c.sig), c.text) << c.sig;
}

}  // namespace
}  // namespace botwire::gtpcommand
