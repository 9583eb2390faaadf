#include "botwire/supervise/orphans.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/errno_text.h"
#include "base/file_read.h"
#include "base/proc_stat.h"
#include "botwire/supervise/engine_marker.h"

namespace botwire::supervise {
namespace {

using Clock = std::chrono::steady_clock;

// The children lists of /proc name each child in at most 8 bytes
// ("4194303 "): this cap is half a million children.
constexpr size_t kChildrenListCap = 4 << 20;

// A whole /proc file, or nothing when it cannot be read whole: a list read
// in part (a thread that ended meanwhile) would hide the children it did
// not name, where the fallbacks below find them.
std::optional<std::string> readProcFile(const std::string& path) {
  std::string text;
  if (!botwire::ReadWholeFile(path, kChildrenListCap, &text).ok()) return std::nullopt;
  return text;
}

// State, parent and session of process `pid` from /proc/PID/stat.
std::optional<botwire::ProcStat> statOf(pid_t pid) {
  botwire::ProcStat stat;
  if (!botwire::ReadProcStat(pid, &stat).ok()) return std::nullopt;
  return stat;
}

// The pids that /proc names as children of this process: from the
// children list of `thread` alone when it is not 0 and the kernel keeps one,
// else from each thread's list, else from every process's parent.
std::vector<pid_t> childPids(pid_t thread) {
  const pid_t self = getpid();
  std::vector<pid_t> pids;
  const std::string task_dir = "/proc/" + std::to_string(self) + "/task";
  if (thread != 0) {
    // The kernel gives an orphan to a living thread of the subreaper it
    // finds: the thread that started its oldest living ancestor, or the
    // first of the thread group (the main thread), as kernels differ.
    bool listed = false;
    for (const pid_t t : {thread, self}) {
      const std::optional<std::string> children =
          readProcFile(task_dir + "/" + std::to_string(t) + "/children");
      if (!children) continue;
      listed = true;
      for (pid_t pid : botwire::ParsePidList(*children)) pids.push_back(pid);
      if (t == self) break;
    }
    if (listed) return pids;
  }
  if (DIR* dir = opendir(task_dir.c_str())) {
    bool listed = false;
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      const std::optional<std::string> children =
          readProcFile(task_dir + "/" + entry->d_name + "/children");
      if (!children) continue;
      listed = true;
      for (pid_t pid : botwire::ParsePidList(*children)) pids.push_back(pid);
    }
    closedir(dir);
    if (listed) return pids;
  }
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return pids;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long pid = strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::optional<botwire::ProcStat> fields = statOf(static_cast<pid_t>(pid));
    if (fields && fields->ppid == self) pids.push_back(static_cast<pid_t>(pid));
  }
  closedir(dir);
  return pids;
}

int pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// `sig` to a claimed orphan, and to its session's group when it leads one.
void signalOrphan(const ChildProcess& orphan, int sig) {
  if (orphan.session_leader) kill(-orphan.pid, sig);
  kill(orphan.pid, sig);
}

// Ends the claimed orphans: SIGTERM, the grace, SIGKILL, and each reaped by
// its pid. Returns the CPU time they used, as their reaping tells it.
std::chrono::nanoseconds endAndReap(const std::vector<ChildProcess>& orphans,
                                    std::chrono::milliseconds grace) {
  std::vector<pollfd> waiting;  // the pidfds of those not seen to end yet
  std::vector<const ChildProcess*> unwatched;
  for (const ChildProcess& orphan : orphans) {
    const int fd = pidfdOpen(orphan.pid);
    if (fd >= 0) {
      waiting.push_back({fd, POLLIN, 0});
    } else {
      unwatched.push_back(&orphan);
    }
    signalOrphan(orphan, SIGTERM);
  }
  // Without a pidfd there is no way to wait for an end with a limit: those
  // get SIGKILL at once.
  for (const ChildProcess* orphan : unwatched) signalOrphan(*orphan, SIGKILL);

  const Clock::time_point deadline = Clock::now() + grace;
  std::chrono::nanoseconds cpu{0};
  std::vector<int> ended_fds;
  while (!waiting.empty()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    const int n = poll(waiting.data(), waiting.size(), static_cast<int>(std::min<int64_t>(left, 1 << 30)));
    if (n < 0 && errno != EINTR) break;
    for (pollfd& p : waiting) {
      if (p.revents != 0) {
        ended_fds.push_back(p.fd);
        p.fd = -1;
      }
    }
    std::erase_if(waiting, [](const pollfd& p) { return p.fd < 0; });
  }
  for (int fd : ended_fds) close(fd);
  for (const pollfd& p : waiting) {
    // Still running after the grace: the pidfd names it safely.
    syscall(SYS_pidfd_send_signal, p.fd, SIGKILL, nullptr, 0);
    close(p.fd);
  }
  for (const ChildProcess& orphan : orphans) {
    // Its session's group goes too, whatever became of its leader.
    if (orphan.session_leader) kill(-orphan.pid, SIGKILL);
    rusage usage{};
    pid_t reaped;
    while ((reaped = wait4(orphan.pid, nullptr, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (reaped == orphan.pid) {
      for (const timeval& t : {usage.ru_utime, usage.ru_stime}) {
        cpu += std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
      }
    }
  }
  return cpu;
}

}  // namespace

botwire::Error BecomeChildSubreaper() {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
    return botwire::Error::Failure("prctl PR_SET_CHILD_SUBREAPER: " +
                                      botwire::ErrnoText(errno));
  }
  return botwire::Error();
}

std::vector<ChildProcess> ListChildren(pid_t thread) {
  const pid_t self = getpid();
  std::vector<pid_t> pids = childPids(thread);
  std::sort(pids.begin(), pids.end());
  pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
  std::vector<ChildProcess> children;
  for (pid_t pid : pids) {
    const std::optional<botwire::ProcStat> fields = statOf(pid);
    // Gone since it was listed, or (its pid reused) no child any more.
    if (!fields || fields->ppid != self) continue;
    ChildProcess child;
    child.pid = pid;
    child.zombie = fields->state == 'Z' || fields->state == 'X';
    child.session_leader = fields->session == pid;
    children.push_back(child);
  }
  return children;
}

void OrphanReaper::NoteEngine(pid_t pid) {
  botwire::MutexLock lock(&mu_);
  engines_.insert(pid);
}

void OrphanReaper::ForgetEngine(pid_t pid) {
  botwire::MutexLock lock(&mu_);
  const auto it = engines_.find(pid);
  if (it != engines_.end()) engines_.erase(it);
}

std::vector<ChildProcess> OrphanReaper::claim(pid_t thread,
                                              const std::function<bool(pid_t)>& wanted,
                                              bool any) {
  // Taking any child needs every started engine noted first; so does
  // reaping a zombie (below). A marked orphan of an ended engine can be no
  // engine, so picking those needs no hold on the starts.
  std::unique_lock<std::shared_mutex> scan(scan_mu_, std::defer_lock);
  if (any) scan.lock();
  std::vector<ChildProcess> claimed;
  std::vector<pid_t> zombies;
  for (const ChildProcess& child : ListChildren(thread)) {
    {
      botwire::MutexLock lock(&mu_);
      if (engines_.count(child.pid) != 0 || claimed_.count(child.pid) != 0) continue;
    }
    if (child.zombie) {
      zombies.push_back(child.pid);
      continue;
    }
    if (!wanted(child.pid)) continue;
    botwire::MutexLock lock(&mu_);
    if (engines_.count(child.pid) != 0 || !claimed_.insert(child.pid).second) continue;
    claimed.push_back(child);
  }
  if (zombies.empty()) return claimed;
  // Orphans that ended by themselves: nobody else waits for them. Looked at
  // again once no start is under way, under mu_ so that no caller claims
  // one meanwhile.
  if (!any) scan.lock();
  botwire::MutexLock lock(&mu_);
  for (pid_t pid : zombies) {
    if (engines_.count(pid) == 0 && claimed_.count(pid) == 0) waitpid(pid, nullptr, WNOHANG);
  }
  return claimed;
}

void OrphanReaper::unclaim(const std::vector<ChildProcess>& ended) {
  botwire::MutexLock lock(&mu_);
  for (const ChildProcess& child : ended) claimed_.erase(child.pid);
}

int OrphanReaper::endWhile(pid_t thread, const std::function<bool(pid_t)>& wanted, bool any,
                           std::chrono::milliseconds grace, std::chrono::nanoseconds* cpu) {
  int ended = 0;
  for (;;) {
    const std::vector<ChildProcess> orphans = claim(thread, wanted, any);
    if (orphans.empty()) return ended;
    const std::chrono::nanoseconds used = endAndReap(orphans, grace);
    if (cpu != nullptr) *cpu += used;
    unclaim(orphans);
    ended += static_cast<int>(orphans.size());
  }
}

int OrphanReaper::EndOrphansOf(std::string_view token, std::chrono::milliseconds grace,
                               pid_t starter, std::chrono::nanoseconds* cpu) {
  const std::string wanted_token(token);
  return endWhile(
      starter,
      [&wanted_token](pid_t pid) {
        std::string found;
        return ReadMarker(pid, &found) == MarkerRead::kMarked && found == wanted_token;
      },
      false, grace, cpu);
}

int OrphanReaper::EndAllOrphans(std::chrono::milliseconds grace) {
  return endWhile(0, [](pid_t) { return true; }, true, grace);
}

}  // namespace botwire::supervise
