#include "base/fdio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "gtest/gtest.h"

namespace botwire {
namespace {

TEST(WriteAllTest, WritesEverythingThroughASmallPipe) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::string got;
  std::thread reader([&] {
    char buf[1000];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });
  EXPECT_EQ(WriteAll(fds[1], bytes), 0);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(WriteAll(fds[1], "x"), EBADF);
}

// In a child process, so that this test program keeps its own descriptors.
TEST(ReserveStandardDescriptorsTest, OpensDevNullOnClosedOnes) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(0);
    close(2);
    ReserveStandardDescriptors();
    struct stat null_st, st0, st2;
    int bad = stat("/dev/null", &null_st) != 0 || fstat(0, &st0) != 0 || fstat(2, &st2) != 0 ||
              st0.st_rdev != null_st.st_rdev || st2.st_rdev != null_st.st_rdev;
    bad |= fcntl(1, F_GETFD) == -1;  // was open and stays so
    _exit(bad);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// `botwire | head`: once the reader of standard output has gone, the
// program ends by SIGPIPE even though the link ignores that signal.
TEST(WriteLineTest, BrokenStandardOutputEndsTheProgramBySigpipe) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[1], 1) < 0) _exit(3);
    close(fds[0]);
    WriteLine(1, "line\n");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
}

}  // namespace
}  // namespace botwire
