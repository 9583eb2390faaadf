#include "base/proc_stat.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"

namespace botwire {
namespace {

// A line as the kernel writes it, with `name` for COMM and `state`.
std::string Line(const std::string& name, const std::string& state) {
  return "4242 (" + name + ") " + state +
         " 17 4242 99 0 -1 4194624 51 0 0 0 1200 34 56 78 20 0 1 0 987654 0 0 "
         "18446744073709551615 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

TEST(ProcStatTest, ParsesTheLineFromTheLastParenthesis) {
  struct Case {
    std::string text;
    bool ok;
    std::string command;
    char state;
  } cases[] = {
      {Line("demo", "S"), true, "demo", 'S'},
      {Line("a) (b c", "R"), true, "a) (b c", 'R'},  // blanks and parentheses in the name
      {Line(") Z 1 2 3", "Z"), true, ") Z 1 2 3", 'Z'},  // a name that reads as fields
      {Line("", "Z"), true, "", 'Z'},
      {"4242 (demo) S 17 4242 99 0 -1 4194624 51 0 0 0 1200 34 56 78 20 0 1 0 987654\n", true,
       "demo", 'S'},  // nothing past the start time
      {"4242 (demo) S 17 4242 99 0 -1 4194624 51 0 0 0 1200 34 56 78 20 0 1 0", false, "", 0},
      {"4242 (demo) S 17 4242", false, "", 0},
      {"4242 (demo", false, "", 0},
      {"", false, "", 0},
      {Line("demo", "SS"), false, "", 0},
      {"4242 (demo) S -17 4242 99 0 -1 4194624 51 0 0 0 1200 34 56 78 20 0 1 0 987654", false,
       "", 0},
      {"4242 (demo) S 17 4242 99 0 -1 4194624 51 0 0 0 99999999999999999999 34 56 78 20 0 1 0 "
       "987654",
       false, "", 0},
      {"4242 (demo) S 17 4242 99 0 -1 4194624 51 0 0 0 1200 34 56 7x 20 0 1 0 987654", false, "",
       0},
      {"x (demo) S 17 4242 99 0 -1 4194624 51 0 0 0 1200 34 56 78 20 0 1 0 987654", false, "", 0},
  };
  for (const Case& c : cases) {
    ProcStat stat;
    ASSERT_EQ(ParseProcStat(c.text, &stat), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(stat.pid, 4242);
    EXPECT_EQ(stat.command, c.command);
    EXPECT_EQ(stat.state, c.state);
    EXPECT_EQ(stat.ppid, 17);
    EXPECT_EQ(stat.pgrp, 4242);
    EXPECT_EQ(stat.session, 99);
    EXPECT_EQ(stat.flags, 4194624u);
    EXPECT_EQ(stat.utime, 1200u);
    EXPECT_EQ(stat.stime, 34u);
    EXPECT_EQ(stat.cutime, 56u);
    EXPECT_EQ(stat.cstime, 78u);
    EXPECT_EQ(stat.starttime, 987654u);
  }
}

// The kernel's own line for a child that names itself like fields, while
// it runs, once it is a zombie, and once it is reaped.
TEST(ProcStatTest, ReadsChildrenLists) {
  struct Case {
    std::string_view text;
    std::vector<pid_t> pids;
  } cases[] = {
      {"12 345 \n", {12, 345}},
      {"", {}},
      {"0 7 99999999999 2147483647 x9", {7, 2147483647, 9}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParsePidList(c.text), c.pids) << c.text;
}

TEST(ProcStatTest, ReadsARealChildThroughItsEnd) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    prctl(PR_SET_NAME, "a) (b c) R 1 2", 0, 0, 0);
    close(ready[0]);
    close(ready[1]);  // tells the parent it has its name
    for (;;) pause();
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 0);
  close(ready[0]);

  ProcStat stat;
  const Error running = ReadProcStat(pid, &stat);
  ASSERT_TRUE(running.ok()) << running.text();
  EXPECT_EQ(stat.pid, pid);
  EXPECT_EQ(stat.command, "a) (b c) R 1 2");  // PR_SET_NAME keeps 15 bytes
  EXPECT_NE(stat.state, 'Z');
  EXPECT_EQ(stat.ppid, getpid());
  EXPECT_EQ(stat.pgrp, getpgrp());
  EXPECT_EQ(stat.session, getsid(0));

  ProcStat own;
  ASSERT_TRUE(ReadProcStat(getpid(), &own).ok());
  EXPECT_LE(own.starttime, stat.starttime);

  ASSERT_EQ(kill(pid, SIGKILL), 0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  ASSERT_TRUE(ReadProcStat(pid, &stat).ok());
  EXPECT_EQ(stat.state, 'Z');
  EXPECT_EQ(stat.ppid, getpid());

  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
  const Error gone = ReadProcStat(pid, &stat);
  EXPECT_TRUE(gone.Is(ErrorCode::kIo));
  EXPECT_EQ(gone.text(), "no such file or directory");
}

}  // namespace
}  // namespace botwire
