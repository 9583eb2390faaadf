#include "botwire/supervise/crash_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "botwire/supervise/engine_marker.h"

namespace botwire::supervise {
namespace {

constexpr int kSlots = 4096;
// 0 marks a free slot. Lock-free atomics are safe to read in a handler.
std::atomic<pid_t> groups[kSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

// "BOTWIRE_MATCH_ENGINE=PID.", fixed before the handlers are installed and
// only read after.
char marker_prefix[64];
size_t marker_prefix_size = 0;

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Writes "/proc/PID/environ" into `path` (room for 32 bytes).
void environPath(unsigned long pid, char* path) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + pid % 10);
    pid /= 10;
  } while (pid != 0 && n < 20);
  char* at = path;
  for (const char c : {'/', 'p', 'r', 'o', 'c', '/'}) *at++ = c;
  while (n > 0) *at++ = digits[--n];
  for (const char* tail = "/environ"; *tail != '\0';) *at++ = *tail++;
  *at = '\0';
}

// SIGKILL to every process that carries this match's marker.
void killMarked() {
  if (marker_prefix_size == 0) return;
  const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  const unsigned long self = static_cast<unsigned long>(getpid());
  alignas(8) char buf[8192];
  for (;;) {
    const long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(buf + off);
      off += entry->d_reclen;
      unsigned long pid = 0;
      const char* name = entry->d_name;
      bool number = *name != '\0';
      for (; *name != '\0' && number; ++name) {
        number = *name >= '0' && *name <= '9' && pid < (1UL << 32);
        pid = pid * 10 + static_cast<unsigned long>(*name - '0');
      }
      if (!number || pid == 0 || pid == self) continue;
      // Opened before the read: whatever the read finds, the signal can
      // only reach the process that was there when it began.
      const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
      if (pidfd < 0) continue;
      char path[32];
      environPath(pid, path);
      const int fd = open(path, O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        if (FindEnvironEntry(fd, marker_prefix, marker_prefix_size, nullptr, 0, nullptr) == 1) {
          syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        }
        close(fd);
      }
      close(pidfd);
    }
  }
  close(dir);
}

void OnFatal(int sig) {
  for (std::atomic<pid_t>& slot : groups) {
    const pid_t pid = slot.load();
    if (pid > 0) kill(-pid, SIGKILL);
  }
  // Twice: a marked process may have started another while the first pass
  // went by.
  killMarked();
  killMarked();
  // SA_RESETHAND put the default action back: the same signal ends the
  // program as it would have without this handler.
  raise(sig);
}

}  // namespace

void InstallCrashCleanup() {
  const std::string prefix = MarkerEntryPrefixOfThisProcess();
  if (prefix.size() < sizeof marker_prefix) {
    memcpy(marker_prefix, prefix.data(), prefix.size());
    marker_prefix_size = prefix.size();
  }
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

}  // namespace botwire::supervise
