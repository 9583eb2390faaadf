#include "testsupport/program_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <deque>

#include "base/mutex.h"
#include "gtest/gtest.h"

extern char** environ;

namespace testsupport {
namespace {

// The runs of the test in progress, printed at its end if it failed.
class RunReporter : public ::testing::EmptyTestEventListener {
 public:
  void Note(const std::string& command, const ProgramOutput& output) {
    constexpr size_t kKeptRuns = 4;
    constexpr size_t kKeptBytes = 16 << 10;
    std::string err = output.err;
    if (err.size() > kKeptBytes) err = "[...]" + err.substr(err.size() - kKeptBytes);
    botwire::MutexLock lock(&mu_);
    runs_.push_back({command, output.status, std::move(err)});
    if (runs_.size() > kKeptRuns) runs_.pop_front();
  }

  void OnTestStart(const ::testing::TestInfo&) override {
    botwire::MutexLock lock(&mu_);
    runs_.clear();
  }

  void OnTestEnd(const ::testing::TestInfo& info) override {
    botwire::MutexLock lock(&mu_);
    if (info.result() != nullptr && info.result()->Failed()) {
      for (const Run& run : runs_) {
        std::printf("[ program  ] %s\n[ status   ] %d\n[ stderr   ] %s%s", run.command.c_str(),
                    run.status, run.err.empty() ? "(empty)" : "\n", run.err.c_str());
        if (!run.err.empty() && run.err.back() != '\n') std::printf("\n");
      }
      std::fflush(stdout);
    }
    runs_.clear();
  }

 private:
  struct Run {
    std::string command;
    int status;
    std::string err;
  };
  botwire::Mutex mu_;
  std::deque<Run> runs_ GUARDED_BY(mu_);
};

// The reporter, put among gtest's listeners (which own it) on first use.
RunReporter* Reporter() {
  static RunReporter* const reporter = [] {
    auto* made = new RunReporter;
    ::testing::UnitTest::GetInstance()->listeners().Append(made);
    return made;
  }();
  return reporter;
}

}  // namespace

void NoteRun(const std::string& command, const ProgramOutput& output) {
  Reporter()->Note(command, output);
}

StartedProgram StartProgram(const std::string& path, const std::string& argv0,
                            const std::vector<std::string>& args, const std::string& dir) {
  StartedProgram started;
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    return started;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    close(out_pipe[0]);
    close(out_pipe[1]);
    return started;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

  std::vector<std::string> argv_text = {argv0};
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
  for (const std::string& word : argv_text) {
    if (!started.command.empty()) started.command += ' ';
    started.command += word;
  }
  return started;
}

ProgramOutput Collect(const StartedProgram& program) {
  ProgramOutput output;
  if (program.pid < 0) return output;
  DrainPipes(program.out_fd, program.err_fd, &output.out, &output.err);
  output.status = WaitForExit(program.pid);
  NoteRun(program.command, output);
  return output;
}

void DrainPipes(int out_fd, int err_fd, std::string* out, std::string* err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << errno;
      for (pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
      }
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the closed stream drops out while the other keeps
        // its index and its sink.
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      sinks[i]->append(buf, static_cast<std::size_t>(n));
    }
  }
}

int WaitForExit(pid_t pid) {
  int wait_status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &wait_status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return -1;
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // Signal 9 gives 137, the same number as a plain exit with status 137.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace testsupport
