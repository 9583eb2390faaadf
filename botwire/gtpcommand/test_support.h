// Helpers for the engine-link tests: a recording callback target, argument
// encoding for the test engine, and counts of descriptors and children.
// Header-only; for test programs, which define TESTENGINE_PATH.
#ifndef BOTWIRE_GTPCOMMAND_TEST_SUPPORT_H_
#define BOTWIRE_GTPCOMMAND_TEST_SUPPORT_H_

#include <dirent.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/gtpcommand/command_interface.h"

namespace botwire::gtpcommand::testing {

inline const std::string kEngine = TESTENGINE_PATH;

// How long a test waits for something that should happen at once before it
// gives up and fails (instead of hanging). Not a measure of speed.
inline constexpr std::chrono::seconds kPatience{30};

// Percent-encodes every byte that is not a letter or a digit, so that any
// bytes fit in one word of the test engine's command line.
inline std::string Enc(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// A callback target that records every line, for the link's own tests.
class Recorder : public CommandInterface {
 public:
  Error Result(std::string_view, gtpcommand::Result*) override { return Error(); }
  Error Start(std::string_view) override { return Error(); }
  double Version() override { return 0; }

  void StdOut(std::string_view line) override {
    std::lock_guard<std::mutex> lock(mu_);
    out_.emplace_back(line);
    cv_.notify_all();
  }
  void StdErr(std::string_view line) override {
    std::lock_guard<std::mutex> lock(mu_);
    err_.emplace_back(line);
    cv_.notify_all();
  }

  // Waits until a standard-output line starting with `prefix` has arrived.
  // False after kPatience without one.
  bool WaitOut(std::string_view prefix) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kPatience, [&] {
      for (const std::string& l : out_) {
        if (l.substr(0, prefix.size()) == prefix) return true;
      }
      return false;
    });
  }

  // Waits until a standard-error line has arrived. False after kPatience
  // without one.
  bool WaitErr() {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kPatience, [&] { return !err_.empty(); });
  }

  std::vector<std::string> out() {
    std::lock_guard<std::mutex> lock(mu_);
    return out_;
  }
  std::vector<std::string> err() {
    std::lock_guard<std::mutex> lock(mu_);
    return err_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> out_;
  std::vector<std::string> err_;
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

// A fresh directory under TMPDIR (or /tmp), removed with its files.
class TempDir {
 public:
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/botwire-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (path_.empty()) return;
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
      }
      closedir(d);
    }
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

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
  int count = 0;
  const std::string me = std::to_string(getpid());
  DIR* d = opendir("/proc");
  if (d == nullptr) return -1;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.empty() || name[0] < '0' || name[0] > '9') continue;
    std::string stat = ReadFile("/proc/" + name + "/stat");
    // pid (comm) state ppid ...: the command may hold blanks and parens.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state, ppid;
    fields >> state >> ppid;
    if (ppid == me) ++count;
  }
  closedir(d);
  return count;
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
