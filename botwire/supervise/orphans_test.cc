// The subreaper's reaping against real processes: test engines that leave
// daemons behind, marked as the match marks its engines.
#include "botwire/supervise/orphans.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "botwire/gtpcommand/spawn.h"
#include "botwire/supervise/engine_marker.h"
#include "gtest/gtest.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/program_run.h"

namespace botwire::supervise {
namespace {

const std::string kEngine = TESTENGINE_PATH;

class OrphanReaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BecomeChildSubreaper().ok());
    null_ = fcntl(open("/dev/null", O_RDWR | O_CLOEXEC), F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(null_, 3);
  }
  void TearDown() override {
    // Whatever a failed test left: nothing may outlive it.
    for (pid_t pid : testsupport::Children(/*with_zombies=*/true)) kill(pid, SIGKILL);
    for (pid_t pid : testsupport::Children(/*with_zombies=*/true)) waitpid(pid, nullptr, 0);
    close(null_);
  }

  // Starts the test engine with `args` and marker `token` (none when
  // empty), noted as an engine. Its input is empty, so it ends as soon as
  // it has started its sleepers; it is left unreaped, as the link leaves an
  // engine until its watcher gets to it. Its standard error goes to a file
  // of the test's directory, and its run is noted for the test
  // (testsupport::NoteRun) once it has ended.
  pid_t StartEngine(OrphanReaper* reaper, const std::string& token,
                    const std::vector<std::string>& args) {
    std::vector<std::string> env;
    if (!token.empty()) env.push_back(MarkerEntry(token));
    const std::string err_path = dir_.File("engine-" + std::to_string(++engines_) + ".err");
    // Above the standard descriptors, as null_ is, so that the spawn's
    // moves of them cannot clash.
    const int opened = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = opened >= 0 ? fcntl(opened, F_DUPFD_CLOEXEC, 3) : -1;
    if (opened >= 0) close(opened);
    EXPECT_GE(err, 3) << err_path;
    pid_t pid = -1;
    auto hold = reaper->HoldForStart();
    const botwire::Error started =
        gtpcommand::SpawnProgram(kEngine, "testengine", args, {null_, null_, err}, false,
                                 "", gtpcommand::EnvironmentWith(env), &pid);
    if (err >= 0) close(err);
    EXPECT_TRUE(started.ok()) << started.text();
    reaper->NoteEngine(pid);
    // Ended, not reaped: by then its sleepers' pids are in their log.
    siginfo_t info{};
    EXPECT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    std::string command = "testengine";
    for (const std::string& arg : args) command += " " + arg;
    testsupport::ProgramOutput noted;
    noted.err = testsupport::ReadFile(err_path);
    noted.status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    testsupport::NoteRun(command, noted);
    return pid;
  }

  // The pids a spawn log holds.
  std::vector<pid_t> Pids(const std::string& log) const {
    std::vector<pid_t> pids;
    const std::string text = testsupport::ReadFile(log);
    for (size_t at = 0, lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1) {
      pids.push_back(std::stoi(text.substr(at, lf - at)));
    }
    return pids;
  }

  testsupport::TempDir dir_{"orphans"};
  int null_ = -1;
  int engines_ = 0;  // started so far
};

TEST_F(OrphanReaperTest, EachEngineTakesItsOwnOrphansAndNeverAnEnginesStatus) {
  OrphanReaper reaper;
  const std::string a_log = dir_.path() + "/a", b_log = dir_.path() + "/b";
  // A's last daemon ends at once: a zombie that nobody but us will reap.
  const pid_t a = StartEngine(&reaper, "1.1", {"spawn=daemon:60", "spawn=setsid:60",
                                               "spawn=daemon:0", "spawnlog=" + a_log});
  // B's first daemon ignores SIGTERM; its second carries no marker.
  const pid_t b = StartEngine(&reaper, "1.2", {"spawn=daemon:60:ignoreterm",
                                               "spawn=daemon:60:bare", "spawnlog=" + b_log});
  const std::vector<pid_t> a_orphans = Pids(a_log), b_orphans = Pids(b_log);
  ASSERT_EQ(a_orphans.size(), 3u);
  ASSERT_EQ(b_orphans.size(), 2u);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(a_orphans[2]), &info, WEXITED | WNOWAIT), 0);
  // A has ended: its setsid child has become ours as well as its daemons.
  constexpr std::chrono::milliseconds kGrace{200};
  EXPECT_EQ(reaper.EndOrphansOf("1.1", kGrace), 2);
  for (pid_t pid : a_orphans) EXPECT_FALSE(testsupport::Alive(pid));
  for (pid_t pid : b_orphans) EXPECT_TRUE(testsupport::Alive(pid)) << "another engine's orphan";
  int status = -1;
  ASSERT_EQ(waitpid(a, &status, 0), a) << "the engine's exit status was taken";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  reaper.ForgetEngine(a);

  // SIGTERM is not enough for the first; the unmarked one waits for the
  // end of everything.
  EXPECT_EQ(reaper.EndOrphansOf("1.2", kGrace), 1);
  EXPECT_FALSE(testsupport::Alive(b_orphans[0]));
  EXPECT_TRUE(testsupport::Alive(b_orphans[1]));
  EXPECT_EQ(reaper.EndAllOrphans(kGrace), 1);
  EXPECT_FALSE(testsupport::Alive(b_orphans[1]));

  ASSERT_EQ(waitpid(b, &status, 0), b) << "the engine's exit status was taken";
  EXPECT_EQ(testsupport::Children(/*with_zombies=*/true), std::vector<pid_t>{});
}

}  // namespace
}  // namespace botwire::supervise
