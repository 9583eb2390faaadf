#include "botwire/gtpcommand/process_state.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gtest/gtest.h"

namespace botwire::gtpcommand {
namespace {

// A child in each state: running, then ended but not reaped.
TEST(ProcessStateTest, ARunningChildThenAZombie) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ready[0]);
    close(ready[1]);  // tells the parent it runs
    for (;;) pause();
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 0);
  close(ready[0]);
  EXPECT_FALSE(ProcessEnding(pid));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(ProcessEnding(pid));  // a zombie
  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
}

}  // namespace
}  // namespace botwire::gtpcommand
