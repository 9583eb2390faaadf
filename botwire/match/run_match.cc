#include "botwire/match/run_match.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "gtest/gtest.h"

extern char** environ;

namespace botwire::match::testing {
namespace {

void Drain(int out_fd, int err_fd, std::string* out, std::string* err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << errno;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      sinks[i]->append(buf, static_cast<size_t>(n));
    }
  }
}

// The third and fourth fields of /proc/PID/stat: state and parent.
bool StatOf(pid_t pid, char* state, pid_t* parent) {
  // Read with read(): a process that ends while its file is read makes the
  // read fail (ESRCH), which an ifstream turns into an exception.
  const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return false;
  std::istringstream rest(text.substr(close_paren + 1));
  long ppid = 0;
  if (!(rest >> *state >> ppid)) return false;
  *parent = static_cast<pid_t>(ppid);
  return true;
}

// Live children of this process, from /proc.
std::vector<pid_t> LiveChildren() {
  std::vector<pid_t> children;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return children;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long pid = strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char state = 0;
    pid_t parent = 0;
    if (StatOf(static_cast<pid_t>(pid), &state, &parent) && parent == getpid() && state != 'Z') {
      children.push_back(static_cast<pid_t>(pid));
    }
  }
  closedir(dir);
  return children;
}

void ReapDead() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace

Started Start(const std::string& path, const std::vector<std::string>& args,
              const std::string& dir) {
  Started started;
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    return started;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<std::string> argv_text = {"botwire-match"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "spawn " << path << ": " << spawned;
    close(out_pipe[0]);
    close(err_pipe[0]);
    return started;
  }
  started.pid = pid;
  started.out_fd = out_pipe[0];
  started.err_fd = err_pipe[0];
  return started;
}

ProgramRun Finish(Started started) {
  ProgramRun run;
  if (started.pid < 0) return run;
  Drain(started.out_fd, started.err_fd, &run.out, &run.err);
  int status = 0;
  while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status)
               : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                     : -1;
  ReapDead();
  run.leftovers = LiveChildren();
  for (pid_t pid : run.leftovers) kill(pid, SIGKILL);
  for (pid_t pid : run.leftovers) waitpid(pid, nullptr, 0);
  ReapDead();
  return run;
}

ProgramRun Run(const std::string& path, const std::vector<std::string>& args,
               const std::string& dir) {
  return Finish(Start(path, args, dir));
}

bool Alive(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return StatOf(pid, &state, &parent) && state != 'Z';
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/botwire-match-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << errno;
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::string content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or a failure: what was read is kept
    content.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

void WriteFile(const std::string& path, const std::string& text, bool executable) {
  std::ofstream(path, std::ios::binary) << text;
  if (executable) chmod(path.c_str(), 0755);
}

std::string Percent(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '+' || c == '-' || c == '/' || c == ',' || c == ':') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace botwire::match::testing
