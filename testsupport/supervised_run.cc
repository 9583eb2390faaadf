#include "testsupport/supervised_run.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "testsupport/percent.h"
#include "testsupport/processes.h"
#include "testsupport/program_run.h"

namespace testsupport::supervised {
namespace {

void reapDead() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace

Started Start(const std::string& path, const std::vector<std::string>& args,
              const std::string& dir) {
  return testsupport::StartProgram(path, "botwire-match", args, dir);
}

ProgramRun Finish(Started started, std::chrono::milliseconds settle) {
  ProgramRun run;
  if (started.pid < 0) return run;
  testsupport::ProgramOutput& output = run;
  output = testsupport::Collect(started);
  reapDead();
  if (settle.count() > 0) {
    const auto deadline = std::chrono::steady_clock::now() + settle;
    for (pid_t pid : testsupport::Children(/*with_zombies=*/false)) {
      const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
      if (fd < 0) continue;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p = {fd, POLLIN, 0};
      while (poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) < 0 &&
             errno == EINTR) {
      }
      close(fd);
    }
    reapDead();
  }
  run.leftovers = testsupport::Children(/*with_zombies=*/false);
  for (pid_t pid : run.leftovers) kill(pid, SIGKILL);
  for (pid_t pid : run.leftovers) waitpid(pid, nullptr, 0);
  reapDead();
  return run;
}

ProgramRun Run(const std::string& path, const std::vector<std::string>& args,
               const std::string& dir) {
  return Finish(Start(path, args, dir));
}

std::string Percent(const std::string& text) {
  return testsupport::PercentEncode(text, "._+-/,:");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    lines.push_back(text.substr(start, lf - start));
  }
  return lines;
}

}  // namespace testsupport::supervised
