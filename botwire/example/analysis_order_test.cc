// End-to-end: an engine that writes its analysis and its answer at once,
// as real engines do, while every core of the machine is busy. Each move's
// analysis was written before its answer, so each move must count all of
// it: the link hands standard error over before the answer that follows
// it.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "botwire/example/run_driver.h"
#include "gtest/gtest.h"

extern char** environ;

namespace botwire::example {
namespace {

using testing::DriverRun;
using testing::TempDir;

// One busy process per core for as long as it lives; ended by their pids.
class BusyCores {
 public:
  BusyCores() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
      std::string args[] = {"sh", "-c", "while :; do :; done"};
      char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
      pid_t pid = -1;
      if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) == 0) pids_.push_back(pid);
    }
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;
  ~BusyCores() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }

 private:
  std::vector<pid_t> pids_;
};

TEST(AnalysisOrderTest, EveryMoveCountsAllItsLinesUnderLoad) {
  constexpr int kMoves = 300;
  TempDir dir;
  for (int lines : {1, 3, 30}) {
    SCOPED_TRACE(lines);
    auto busy = std::make_unique<BusyCores>();
    const DriverRun run = testing::RunDriver(
        DRIVER_PATH,
        {"-move", std::to_string(kMoves), "-shell",
         std::string(TESTENGINE_PATH) + " analysis=v17 lines=" + std::to_string(lines)},
        dir.path(), [&busy] { busy.reset(); });
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    const std::string want = "分支数量为： " + std::to_string(lines);
    std::istringstream out(run.out);
    int counted = 0;
    for (std::string line; std::getline(out, line);) {
      if (!line.starts_with("分支数量为：")) continue;
      ++counted;
      EXPECT_EQ(line, want) << "move " << counted;
      if (line != want) break;
    }
    EXPECT_EQ(counted, kMoves);
  }
}

}  // namespace
}  // namespace botwire::example
