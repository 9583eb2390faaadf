#include "botwire/match/crash_cleanup.h"

#include <signal.h>

#include <atomic>

namespace botwire::match {
namespace {

constexpr int kSlots = 4096;
// 0 marks a free slot. Lock-free atomics are safe to read in a handler.
std::atomic<pid_t> groups[kSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void OnFatal(int sig) {
  for (std::atomic<pid_t>& slot : groups) {
    const pid_t pid = slot.load();
    if (pid > 0) kill(-pid, SIGKILL);
  }
  // SA_RESETHAND put the default action back: the same signal ends the
  // program as it would have without this handler.
  raise(sig);
}

}  // namespace

void InstallCrashCleanup() {
  struct sigaction action {};
  action.sa_handler = OnFatal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kFatal) sigaction(sig, &action, nullptr);
}

void NoteEngineGroup(pid_t pid) {
  if (pid <= 0) return;
  for (std::atomic<pid_t>& slot : groups) {
    pid_t free = 0;
    if (slot.compare_exchange_strong(free, pid)) return;
  }
}

void ForgetEngineGroup(pid_t pid) {
  if (pid <= 0) return;
  for (std::atomic<pid_t>& slot : groups) {
    pid_t noted = pid;
    if (slot.compare_exchange_strong(noted, 0)) return;
  }
}

}  // namespace botwire::match
