// Helpers for the engine-link tests: a recording callback target, argument
// encoding for the test engine, and counts of descriptors and children.
// For test programs, which define TESTENGINE_PATH and link testsupport.
#ifndef BOTWIRE_GTPCOMMAND_TEST_SUPPORT_H_
#define BOTWIRE_GTPCOMMAND_TEST_SUPPORT_H_

#include <dirent.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "botwire/gtpcommand/link_target.h"
#include "testsupport/files.h"
#include "testsupport/percent.h"
#include "testsupport/processes.h"

namespace botwire::gtpcommand::testing {

inline const std::string kEngine = TESTENGINE_PATH;

// How long a test waits for something that should happen at once before it
// gives up and fails (instead of hanging). Not a measure of speed.
inline constexpr std::chrono::seconds kPatience{30};

// Percent-encodes every byte that is not a letter or a digit, so that any
// bytes fit in one word of the test engine's command line.
inline std::string Enc(std::string_view bytes) { return testsupport::PercentEncode(bytes); }

// A callback target that records every line, for the link's own tests.
class Recorder : public LinkTarget {
 public:
  void StdOut(std::string_view line) override {
    botwire::MutexLock lock(&mu_);
    out_.emplace_back(line);
    cv_.SignalAll();
  }
  void StdErr(std::string_view line) override {
    botwire::MutexLock lock(&mu_);
    err_.emplace_back(line);
    cv_.SignalAll();
  }

  // Waits until a standard-output line starting with `prefix` has arrived.
  // False after kPatience without one.
  bool WaitOut(std::string_view prefix) {
    botwire::MutexLock lock(&mu_);
    return cv_.WaitFor(&mu_, kPatience, [&]() REQUIRES(mu_) {
      for (const std::string& l : out_) {
        if (l.substr(0, prefix.size()) == prefix) return true;
      }
      return false;
    });
  }

  // Waits until a standard-error line has arrived. False after kPatience
  // without one.
  bool WaitErr() {
    botwire::MutexLock lock(&mu_);
    return cv_.WaitFor(&mu_, kPatience, [&]() REQUIRES(mu_) { return !err_.empty(); });
  }

  std::vector<std::string> out() {
    botwire::MutexLock lock(&mu_);
    return out_;
  }
  std::vector<std::string> err() {
    botwire::MutexLock lock(&mu_);
    return err_;
  }

 private:
  botwire::Mutex mu_;
  botwire::CondVar cv_;
  std::vector<std::string> out_ GUARDED_BY(mu_);
  std::vector<std::string> err_ GUARDED_BY(mu_);
};

// A pidfd for process `pid` (any process, not only a child), or -1. Open
// it while the process is known to be alive: it then names that process
// even after its pid is reused.
inline int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Whether the process behind `pid_fd` has ended, waiting up to kPatience
// for it (a signal sent to it is delivered, and acted on, after kill()
// returns).
inline bool Ended(int pid_fd) {
  pollfd p = {pid_fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) == 1;
}

// A fresh directory under TMPDIR (or /tmp), removed with its files, and
// whole-file reads and writes: see testsupport/files.h.
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The descriptor numbers open in process `pid` ("self" for this one).
inline std::set<int> OpenFds(const std::string& pid = "self") {
  std::set<int> fds;
  std::string dir = "/proc/" + pid + "/fd";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return fds;
  int own = dirfd(d);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    int fd = std::stoi(name);
    if (pid != "self" || fd != own) fds.insert(fd);
  }
  closedir(d);
  return fds;
}

// The processes (zombies included) whose parent is this process.
inline int CountChildren() {
  return static_cast<int>(testsupport::Children(/*with_zombies=*/true).size());
}

// The arguments of process `pid`, as its /proc entry shows them.
inline std::vector<std::string> CommandLineOf(int pid) {
  std::string raw = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  std::string arg;
  for (char c : raw) {
    if (c == '\0') {
      args.push_back(arg);
      arg.clear();
    } else {
      arg.push_back(c);
    }
  }
  return args;
}

}  // namespace botwire::gtpcommand::testing

#endif  // BOTWIRE_GTPCOMMAND_TEST_SUPPORT_H_
