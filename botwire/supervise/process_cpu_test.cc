#include "botwire/supervise/process_cpu.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace botwire::supervise {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(ProcessCpuTest, ParsesTheStatLine) {
  nanoseconds cpu{0};
  // A name with ") (" in it, times 11+12+13+14 ticks at 100 a second.
  ASSERT_TRUE(ParseProcStatCpu(
      "42 (a) (b c) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n", 100, &cpu));
  EXPECT_EQ(cpu, milliseconds(500));
  for (const char* bad : {"", "42 (x", "42 (x) S 1 2 3", "42 (x) S 1 2 3 4 5 6 7 8 9 10 -1 2 3 4",
                          "42 (x) S 1 2 3 4 5 6 7 8 9 10 99999999999999999999 0 0 0"}) {
    EXPECT_FALSE(ParseProcStatCpu(bad, 100, &cpu)) << bad;
  }
}

// A child that burns CPU and is reaped by its parent counts in the
// parent's reading; the reading fails once the process is reaped.
TEST(ProcessCpuTest, CountsReapedChildrenAndEndsWithTheProcess) {
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(go[1]);
    close(done[0]);
    char c;
    (void)!read(go[0], &c, 1);
    const pid_t busy = fork();
    if (busy == 0) {
      volatile uint64_t x = 0;
      const clock_t until = clock() + CLOCKS_PER_SEC / 5;
      while (clock() < until) x = x + 1;
      _exit(0);
    }
    waitpid(busy, nullptr, 0);
    (void)!write(done[1], "d", 1);  // reaped: its time is ours now
    (void)!read(go[0], &c, 1);       // until the test closes the pipe
    _exit(0);
  }
  close(go[0]);
  close(done[1]);
  ProcessCpu meter;
  ASSERT_TRUE(meter.Open(pid));
  nanoseconds before{0}, after{0};
  ASSERT_TRUE(meter.Read(&before));
  ASSERT_EQ(write(go[1], "g", 1), 1);
  char c;
  ASSERT_EQ(read(done[0], &c, 1), 1);
  ASSERT_TRUE(meter.Read(&after));
  EXPECT_GE(after - before, milliseconds(150));
  close(go[1]);
  close(done[0]);
  waitpid(pid, nullptr, 0);
  EXPECT_FALSE(meter.Read(&after));
}

// A script that does not exec its engine: the engine is the script's
// child, still running, and its time counts in the script's reading as it
// runs (here two levels down, as under `sh -c 'sh engine.sh; :'`).
TEST(ProcessCpuTest, CountsChildrenStillRunning) {
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(go[1]);
    close(done[0]);
    const pid_t middle = fork();
    if (middle == 0) {
      const pid_t busy = fork();
      if (busy == 0) {
        char c;
        (void)!read(go[0], &c, 1);
        volatile uint64_t x = 0;
        const clock_t until = clock() + CLOCKS_PER_SEC / 5;
        while (clock() < until) x = x + 1;
        (void)!write(done[1], "d", 1);
        (void)!read(go[0], &c, 1);  // lives on until the test closes the pipe
        _exit(0);
      }
      waitpid(busy, nullptr, 0);
      _exit(0);
    }
    waitpid(middle, nullptr, 0);
    _exit(0);
  }
  close(go[0]);
  close(done[1]);
  ProcessCpu meter;
  ASSERT_TRUE(meter.Open(pid));
  nanoseconds before{0}, after{0};
  ASSERT_TRUE(meter.Read(&before));
  ASSERT_EQ(write(go[1], "g", 1), 1);
  char c;
  ASSERT_EQ(read(done[0], &c, 1), 1);  // it has burnt its time and still runs
  ASSERT_TRUE(meter.Read(&after));
  EXPECT_GE(after - before, milliseconds(150));
  close(go[1]);
  close(done[0]);
  waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace botwire::supervise
