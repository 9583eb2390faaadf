#include "botwire/example/run_driver.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "gtest/gtest.h"

extern char** environ;

namespace botwire::example::testing {
namespace {

// Reads both pipes until both reach end of stream.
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
      sinks[i]->append(buf, static_cast<std::size_t>(n));
    }
  }
}

int DecodeStatus(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

pid_t SpawnDriver(const std::string& path, const std::vector<std::string>& args,
                  const std::string& dir, int* out_fd, int* err_fd) {
  *out_fd = -1;
  *err_fd = -1;
  // Engines the driver leaves behind become our children, so that the
  // caller can wait for them.
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    return -1;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    close(out_pipe[0]);
    close(out_pipe[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

  std::vector<std::string> argv_text = {"botwire"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "spawn " << path << ": " << spawned;
    close(out_pipe[0]);
    close(err_pipe[0]);
    return -1;
  }
  *out_fd = out_pipe[0];
  *err_fd = err_pipe[0];
  return pid;
}

DriverRun RunDriver(const std::string& path, const std::vector<std::string>& args,
                    const std::string& dir) {
  return RunDriver(path, args, dir, [] {});
}

DriverRun RunDriver(const std::string& path, const std::vector<std::string>& args,
                    const std::string& dir, const std::function<void()>& driver_ended) {
  DriverRun run;
  int out_fd = -1, err_fd = -1;
  const pid_t pid = SpawnDriver(path, args, dir, &out_fd, &err_fd);
  if (pid < 0) return run;

  Drain(out_fd, err_fd, &run.out, &run.err);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.status = DecodeStatus(wait_status);
  driver_ended();
  // Every engine sees the end of its input once the driver is gone and ends
  // by itself; a test that left one running would hang here.
  for (;;) {
    if (waitpid(-1, &wait_status, 0) >= 0) continue;
    if (errno == EINTR) continue;
    break;  // ECHILD: nothing left
  }
  return run;
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
      "/botwire-driver-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << errno;
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string MaskLateCounts(const std::string& out) {
  static constexpr std::string_view kCounted[] = {
      "Before Game Start: ", "Move before: ", "Move after: ", "After Game End: "};
  std::string masked;
  bool late = false;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    end = end == std::string::npos ? out.size() : end + 1;
    std::string line = out.substr(start, end - start);
    start = end;
    const bool game_end = line.starts_with("After Game End: ");
    if (game_end) late = true;
    if (late) {
      for (std::string_view prefix : kCounted) {
        if (!line.starts_with(prefix)) continue;
        std::size_t digits = prefix.size();
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
          ++digits;
        }
        line = std::string(prefix) + "N" + line.substr(digits);
      }
    }
    masked += line;
  }
  return masked;
}

std::string DropEmptyReceives(const std::string& out) {
  const std::string empty = "\x1b[97;42mreceive:\x1b[0m\n\n";
  std::string kept;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = out.find(empty, start);
    if (at == std::string::npos) break;
    kept.append(out, start, at - start);
    start = at + empty.size();
  }
  kept.append(out, start, std::string::npos);
  return kept;
}

std::string Percent(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                       c == '/' || c == '-';
    if (plain) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += hex;
  }
  return out;
}

}  // namespace botwire::example::testing
