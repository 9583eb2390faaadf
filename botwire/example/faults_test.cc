// End-to-end: the real driver against engines that fail the way engines
// really do, at every point of the exchange.
//
// Where the order of two tasks decides what is printed (the live-task count
// once an engine has ended, whether the link's exit line is logged under a
// command whose write already failed), the tests accept each possible
// outcome and check it whole.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/example/run_driver.h"
#include "gtest/gtest.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/program_run.h"

namespace botwire::example {
namespace {

using namespace std::string_literals;

using testing::DriverRun;
using testing::DropEmptyReceives;
using testing::Percent;
using testing::ReadFile;
using testing::TempDir;

// The engine writes its analysis and its answer at once, as real engines
// do: the link keeps them in order.
const std::string kEngine = std::string(TESTENGINE_PATH);

// How long a test waits for something that should come at once before it
// gives up and fails instead of hanging. Not a measure of speed.
constexpr std::chrono::seconds kPatience{60};

std::string Sent(const std::string& command) {
  return "\x1b[97;42msend:\x1b[0m" + command + "\n";
}
std::string Got(const std::string& line) {
  return "\x1b[97;42mreceive:\x1b[0m" + line + "\n";
}
// `count` is a number or "N": whatever timing decides.
std::string Before(const std::string& count) {
  return "Move before: " + count + " ，当前开始对局数为： 1\n";
}

DriverRun Drive(const std::vector<std::string>& args, const TempDir& dir) {
  return testing::RunDriver(DRIVER_PATH, args, dir.path());
}

// `actual` with the live-task count replaced by "N" on each line whose
// counterpart in `expected` (line for line) shows "N" there.
std::string MaskCountsLike(const std::string& actual, const std::string& expected) {
  static constexpr std::string_view kCounted[] = {
      "Before Game Start: ", "Move before: ", "Move after: ", "After Game End: "};
  std::istringstream want(expected);
  std::string masked, line, want_line;
  std::size_t start = 0;
  while (start < actual.size()) {
    std::size_t end = actual.find('\n', start);
    end = end == std::string::npos ? actual.size() : end + 1;
    line = actual.substr(start, end - start);
    start = end;
    if (!std::getline(want, want_line)) want_line.clear();
    for (std::string_view prefix : kCounted) {
      if (!line.starts_with(prefix) || want_line.compare(0, prefix.size() + 1,
                                                         std::string(prefix) + "N") != 0) {
        continue;
      }
      std::size_t digits = prefix.size();
      while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
      line = std::string(prefix) + "N" + line.substr(digits);
    }
    masked += line;
  }
  return masked;
}

// `text` without the first copy of `line`.
std::string WithoutFirst(const std::string& text, const std::string& line) {
  const std::size_t at = text.find(line);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + text.substr(at + line.size());
}

// One way a faulty run can end: its standard output and standard error.
struct Outcome {
  std::string out;  // "N" for counts that timing decides
  std::string err;
  // The link's exit line may also be logged once, under a command whose
  // write failed (the line then arrives while that command's signal is
  // still armed) or not at all (it arrived while nothing was pending).
  bool stray_exit_line = false;
};

// Checks that a run ended with status 2 in one of `outcomes`.
void ExpectOneOf(const DriverRun& run, const std::vector<Outcome>& outcomes,
                 const std::string& exit_line) {
  EXPECT_EQ(run.status, 2);
  std::string diff;
  for (const Outcome& o : outcomes) {
    if (run.err != o.err) continue;
    std::string out = DropEmptyReceives(run.out);
    if (o.stray_exit_line) out = WithoutFirst(out, Got(exit_line));
    const std::string masked = MaskCountsLike(out, o.out);
    if (masked == o.out) return;
    diff += "output:\n" + masked + "\ndoes not match:\n" + o.out + "\n";
  }
  ADD_FAILURE() << "standard error: " << run.err << "\n"
                << (diff.empty() ? "output: " + run.out : diff);
}

// The ways an engine ends, as arguments of its exit=/kill= family.
struct Ending {
  std::string kind;   // "exit" or "kill"
  std::string value;  // status or signal
  std::string description;
};

const Ending kEndings[] = {
    {"exit", "0", "exit status 0"},
    {"exit", "1", "exit status 1"},
    {"exit", "3", "exit status 3"},
    {"kill", "KILL", "signal: killed"},
    {"kill", "SEGV", "signal: segmentation fault"},
    {"kill", "TERM", "signal: terminated"},
};

// A point of the exchange where the engine ends.
struct Point {
  const char* name;
  std::string when;  // NAME:K of the trigger
  bool after_answer;
  std::vector<std::string> args;  // the driver's, besides -shell
  // The outcomes; "{X}" in an output stands for the exit line, "{D}" in a
  // standard error for the exit description.
  std::vector<Outcome> outcomes;
};

std::string Fill(std::string text, const std::string& placeholder, const std::string& value) {
  for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

const std::string kHead = "Before Game Start: 1\n";
const std::string kExitLogged = Got("{X}");

// Once the link has reaped the engine, every command is told the exit
// description; the exit line itself comes after every answer line the
// engine wrote before it ended, and answers the command pending when it
// arrives. A command whose write found the engine gone leaves its signal
// armed, so the exit line may be logged under that command or a later one,
// or not at all (it arrived while nothing was pending): the outcomes marked
// so allow it once anywhere.
const Point kPoints[] = {
    // Gone before "version": the version is 0, and every later command is
    // told the end.
    {"BeforeVersion", "start:0", false, {"-move", "1"},
     {{kHead + Sent("clear_board") + Before("N") + Sent("genmove B"), "panic: {D}\n", true}}},
    {"AtVersion", "version:1", false, {"-move", "1"},
     {{kHead + Sent("clear_board") + Before("N") + Sent("genmove B"), "panic: {D}\n", true}}},
    // Set-up failures are ignored; the move is then told the end.
    {"AtSetupWord", "komi:1", false, {"-move", "1", "-afters", "komi"},
     {{kHead + Sent("komi") + kExitLogged + Sent("clear_board") + Before("N") +
           Sent("genmove B"),
       "panic: {D}\n"}}},
    // The answer to "komi" always comes before the exit line.
    {"BetweenSetupCommands", "komi:1", true, {"-move", "1", "-afters", "komi"},
     {{kHead + Sent("komi") + Got("= \n") + Sent("clear_board") + Before("N") +
           Sent("genmove B"),
       "panic: {D}\n", true}}},
    {"AtClearBoard", "clear_board:1", false, {"-move", "1"},
     {{kHead + Sent("clear_board") + kExitLogged + Before("N") + Sent("genmove B"),
       "panic: {D}\n"}}},
    // The exit line is the pending move's answer.
    {"PendingMove", "genmove:1", false, {"-move", "2"},
     {{kHead + Sent("clear_board") + Got("= \n") + Before("4") + Sent("genmove B") +
           kExitLogged,
       "panic: {D}\n"}}},
    // The first move's answer always comes first; the next move is answered
    // by the exit line or told the end when it is written.
    {"BetweenMoves", "genmove:1", true, {"-move", "2"},
     {{kHead + Sent("clear_board") + Got("= \n") + Before("4") + Sent("genmove B") +
           Got("= Q16\n") + "Q16\n分支数量为： 2\nMove after: N\n" + Before("N") +
           Sent("genmove W"),
       "panic: {D}\n", true}}},
};

// Test names and failure messages show the point by its name.
void PrintTo(const Point& point, std::ostream* os) { *os << point.name; }

class EngineEndsTest : public ::testing::TestWithParam<Point> {};

TEST_P(EngineEndsTest, FatalStopWithTheRightText) {
  const Point& point = GetParam();
  TempDir dir;
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.description);
    const std::string trigger =
        e.kind + (point.after_answer ? "after=" : "=") + point.when + ":" + e.value;
    std::vector<std::string> args = point.args;
    args.insert(args.end(), {"-shell", kEngine + " " + trigger});
    const DriverRun run = Drive(args, dir);
    const std::string exit_line = "? " + e.description;
    std::vector<Outcome> outcomes;
    for (const Outcome& o : point.outcomes) {
      outcomes.push_back(
          {Fill(o.out, "{X}", exit_line), Fill(o.err, "{D}", e.description), o.stray_exit_line});
    }
    ExpectOneOf(run, outcomes, exit_line);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPoint, EngineEndsTest, ::testing::ValuesIn(kPoints),
                         [](const ::testing::TestParamInfo<Point>& info) {
                           return std::string(info.param.name);
                         });

// Whether a SIGSEGV of the test engine, started in `dir`, leaves a core
// there. Not where the system hands cores to a program or puts them
// elsewhere: the test would litter what is not its own.
bool CoreLandsIn(const TempDir& dir) {
  const std::string pattern = ReadFile("/proc/sys/kernel/core_pattern");
  if (pattern.empty() || pattern[0] == '|' || pattern.find('/') != std::string::npos) {
    return false;
  }
  const testsupport::StartedProgram started = testsupport::StartProgram(
      TESTENGINE_PATH, "testengine", {"dumpcore", "kill=start:0:SEGV"}, dir.path());
  if (started.pid < 0) return false;
  testsupport::ProgramOutput output;
  testsupport::DrainPipes(started.out_fd, started.err_fd, &output.out, &output.err);
  int status = 0;
  while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  output.status = WIFEXITED(status)     ? WEXITSTATUS(status)
                  : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                        : -1;
  testsupport::NoteRun(started.command, output);
  return WIFSIGNALED(status) && WCOREDUMP(status);
}

TEST(EngineCoreTest, CoreDumpIsNamed) {
  TempDir dir;
  if (!CoreLandsIn(dir)) GTEST_SKIP() << "this machine writes no core into the engine's directory";
  const DriverRun run =
      Drive({"-move", "2", "-shell", kEngine + " dumpcore kill=genmove:1:SEGV"}, dir);
  ExpectOneOf(run,
              {{kHead + Sent("clear_board") + Got("= \n") + Before("4") + Sent("genmove B") +
                    Got("? signal: segmentation fault (core dumped)"),
                "panic: signal: segmentation fault (core dumped)\n"}},
              "");
}

// What the engine writes that is odd but not an end: each either plays on
// or stops with the error the answer makes.
TEST(EngineOutputTest, OddBytesOnTheWire) {
  const std::string setup = kHead + Sent("clear_board") + Got("= \n") + Before("4") +
                            Sent("genmove B");
  const std::string played = "分支数量为： 2\nMove after: 4\nAfter Game End: N\n";
  const std::string big(10'000'000, 'x');
  std::string flood;
  for (int i = 1; i <= 100'000; ++i) flood += "flood " + std::to_string(i) + "\n";
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    std::string engine;  // the test engine's arguments
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {"10 MB answer line", "longline:genmove=10000000",
       setup + Got("= " + big + "\n") + big + "\n" + played, "", 0},
      // Each byte outside UTF-8 is one character, read as U+FFFD; the log
      // shows the bytes as they came.
      {"invalid UTF-8 answer", "raw:genmove=" + Percent("= \xff\xfeQ16\n\n"),
       setup + Got("= \xff\xfeQ16\n") + fffd + fffd + "Q16\n" + played, "", 0},
      {"invalid UTF-8 refusal", "raw:genmove=" + Percent("? \xffno\n\n"),
       setup + Got("? \xffno\n"), "panic: " + fffd + "no\n\n", 2},
      // A NUL byte is an ordinary character: before the mark, as the
      // skipped character after it, and inside the answer.
      {"NUL bytes", "raw:genmove=" + Percent("\0=\0Q\00016\n\n"s),
       setup + Got("\0=\0Q\00016\n"s) + "Q\00016\n"s + played, "", 0},
      // The unfinished line is never delivered; the exit line answers.
      {"last line without a line feed", "raw:genmove=" + Percent("= Q16") + " exitafter=genmove:1:0",
       setup + Got("? exit status 0"), "panic: exit status 0\n", 2},
      // Every line of the flood reaches the record, in order.
      {"standard-error flood, no candidate", "analysis=none flood:genmove=100000",
       setup + Got("= Q16\n") + "Q16\n{genmove B Q16 " + flood + "}\n", "panic: 分支为空\n", 2},
      {"standard-error flood around the game", "flood:start=100000 flood:genmove=100000",
       setup + Got("= Q16\n") + "Q16\n" + played, "", 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DriverRun run = Drive({"-move", "1", "-shell", kEngine + " " + c.engine}, dir);
    const std::string out = DropEmptyReceives(run.out);
    // Compared by hand: a failure should not print ten megabytes.
    EXPECT_TRUE(MaskCountsLike(out, c.out) == c.out)
        << "output of " << out.size() << " bytes, beginning:\n" << out.substr(0, 2000);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
  }
}

// The driver as a running process, for runs whose end the test bounds by
// itself. Makes this process a child subreaper, so that engines the driver
// leaves behind become its children. The destructor ends (SIGKILL, by pid)
// and reaps the driver if it still runs, and every leftover child. Once
// reaped, the run is noted for the test (testsupport::NoteRun) with what
// it wrote by then.
class RunningDriver {
 public:
  RunningDriver(const std::vector<std::string>& args, const TempDir& dir) {
    const testsupport::StartedProgram started = testing::SpawnDriver(DRIVER_PATH, args, dir.path());
    pid_ = started.pid;
    fds_[0] = started.out_fd;
    fds_[1] = started.err_fd;
    command_ = started.command;
  }
  RunningDriver(const RunningDriver&) = delete;
  RunningDriver& operator=(const RunningDriver&) = delete;

  ~RunningDriver() {
    if (pid_ > 0) Kill();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
    for (pid_t child : LiveChildrenOf(getpid())) kill(child, SIGKILL);
    int status;
    while (waitpid(-1, &status, 0) >= 0 || errno == EINTR) {
    }
  }

  // Reads standard output and error until both end or kPatience has gone;
  // then reaps the driver. Returns its exit status, or -1 when it did not
  // end in time (it is then killed).
  int Finish() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (fds_[0] >= 0 || fds_[1] >= 0) {
      const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count();
      if (left <= 0 || !ReadSome(left)) {
        ADD_FAILURE() << "the driver did not end";
        Kill();
        return -1;
      }
    }
    return Reap(0);
  }

  // Ends the driver by SIGKILL and reaps it; returns its status.
  int Kill() {
    kill(pid_, SIGKILL);
    return Reap(0);
  }

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // The children of `parent` that have not ended.
  static std::vector<pid_t> LiveChildrenOf(pid_t parent) {
    return testsupport::ChildrenOf(parent, /*with_zombies=*/false);
  }

 private:
  // Waits up to `timeout_ms` for output (or its end) and takes it in;
  // false when none came in time.
  bool ReadSome(int64_t timeout_ms) {
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(timeout_ms));
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;
    std::string* sinks[2] = {&out_, &err_};
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds_[i], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds_[i]);
        fds_[i] = -1;
        continue;
      }
      sinks[i]->append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  // waitpid on the driver with `flags`; its status (128 + N for signal N),
  // or -1 while it runs.
  int Reap(int flags) {
    if (pid_ <= 0) return status_;
    int wait_status = 0;
    pid_t got;
    while ((got = waitpid(pid_, &wait_status, flags)) < 0 && errno == EINTR) {
    }
    if (got == 0) return -1;
    pid_ = -1;
    status_ = WIFEXITED(wait_status)     ? WEXITSTATUS(wait_status)
              : WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status)
                                         : -1;
    testsupport::ProgramOutput noted;
    noted.out = out_;
    noted.err = err_;
    noted.status = status_;
    testsupport::NoteRun(command_, noted);
    return status_;
  }

  std::string command_;
  pid_t pid_ = -1;
  int status_ = -1;
  int fds_[2] = {-1, -1};  // read ends of its standard output and error
  std::string out_;
  std::string err_;
};

// An engine that closes its standard output and lives on can never answer:
// whether its output ended before the wait or during it, the wait ends with
// a fatal stop, as the engine's end does.
TEST(EngineClosesOutputTest, FatalStopInsteadOfAHang) {
  const std::string quiet = kHead + Sent("clear_board") + Before("N") + Sent("genmove B");
  const struct {
    const char* when;
    std::string out;
  } cases[] = {
      {"start:0", quiet},
      {"version:1", quiet},
      // The set-up command's error is ignored; the move is then told.
      {"clear_board:1", quiet},
      {"genmove:1",
       kHead + Sent("clear_board") + Got("= \n") + Before("4") + Sent("genmove B")},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    const DriverRun run =
        Drive({"-move", "3", "-shell", kEngine + " closeout=" + std::string(c.when)}, dir);
    EXPECT_EQ(run.err, "panic: standard output ended\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(MaskCountsLike(DropEmptyReceives(run.out), c.out), c.out);
  }
}

// Engines that never end after their input closes: the driver still plays
// every game and ends with status 0, and each engine's exit watcher shows
// in the counts of the games after it.
TEST(LingeringEngineTest, DriverFinishesAndEnginesLiveOn) {
  TempDir dir;
  constexpr int kGames = 3;
  RunningDriver driver(
      {"-game", std::to_string(kGames), "-move", "1", "-shell", kEngine + " linger"}, dir);
  EXPECT_EQ(driver.Finish(), 0);
  EXPECT_EQ(driver.err(), "");

  std::string expected;
  for (int g = 1; g <= kGames; ++g) {
    expected += "Before Game Start: N\n" + Sent("clear_board") + Got("= \n") + "Move before: N " +
                "，当前开始对局数为： " + std::to_string(g) + "\n" + Sent("genmove B") +
                Got("= Q16\n") + "Q16\n分支数量为： 2\nMove after: N\nAfter Game End: N\n";
  }
  const std::string out = DropEmptyReceives(driver.out());
  EXPECT_EQ(MaskCountsLike(out, expected), expected);

  // Before game g, the g - 1 earlier engines still run, so their watchers
  // are counted; their readers may or may not have ended yet.
  std::istringstream lines(out);
  std::string line;
  int game = 0;
  while (std::getline(lines, line)) {
    if (!line.starts_with("Before Game Start: ")) continue;
    ++game;
    const int count = std::stoi(line.substr(19));
    EXPECT_GE(count, game) << line;
    EXPECT_LE(count, 3 * game - 2) << line;
  }
  EXPECT_EQ(game, kGames);

  // They were left behind, and now are this process's children.
  EXPECT_EQ(RunningDriver::LiveChildrenOf(getpid()).size(), static_cast<std::size_t>(kGames));
}

// Writes an executable shell script into `dir` and returns its path.
std::string WriteScript(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.path() + "/" + name;
  testsupport::WriteFile(path, "#!/bin/sh\n" + body, /*executable=*/true);
  return path;
}

// Runs the driver to its end, failing instead of hanging; returns the run.
DriverRun RunToEnd(const std::vector<std::string>& args, const TempDir& dir) {
  RunningDriver driver(args, dir);
  DriverRun run;
  run.status = driver.Finish();
  run.out = driver.out();
  run.err = driver.err();
  return run;
}

// An engine that ends while a process it started still holds its standard
// input: the pipe takes every command without error, and nothing will ever
// answer them. The end the link recorded is what each command is told.
TEST(EngineEndsTest, DescendantHoldsTheInput) {
  TempDir dir;
  const std::string shell = WriteScript(dir, "engine.sh",
                                        "exec 3<&0\n"
                                        "cat <&3 3<&- >/dev/null 2>&1 &\n"
                                        "exit 7\n");
  const std::vector<std::string> modes[] = {
      {"-move", "3"},
      {"-sgf", "(;B[dd];W[pp])"},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode[0]);
    std::vector<std::string> args = mode;
    args.insert(args.end(), {"-shell", shell});
    const DriverRun run = RunToEnd(args, dir);
    EXPECT_EQ(run.err, "panic: exit status 7\n");
    EXPECT_EQ(run.status, 2);
  }
}

// One engine fault gives one text, however the driver meets it: in the
// exit line, or when it writes the next command.
TEST(EngineEndsTest, OneFaultOneText) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-move", "3", "-shell", kEngine + " killafter=genmove:1:SEGV"},
       "panic: signal: segmentation fault\n"},
      {{"-move", "3", "-shell", kEngine + " exitafter=genmove:1:7"}, "panic: exit status 7\n"},
      // Record replay: the engine ends during the plays.
      {{"-sgf", "(;B[dd];W[pp];B[dp];W[pd])", "-shell", kEngine + " exitafter=play:1:7"},
       "panic: exit status 7\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    for (int run = 0; run < 20; ++run) {
      const DriverRun r = Drive(c.args, dir);
      ASSERT_EQ(r.err, c.err) << "run " << run;
      ASSERT_EQ(r.status, 2);
    }
  }
}

// A task that cannot be started (the machine is out of threads) stops the
// run with a text that names it. The shim fails the K-th thread start of
// the driver: the exit watcher, the standard-error reader, the
// standard-output reader, in that order.
TEST(TaskStartTest, NoThreadIsAFatalStop) {
  const struct {
    const char* at;
    std::string err;
  } cases[] = {
      {"1", "panic: exec: no thread for the exit watcher\n"},
      {"2", "panic: build: no thread for the standard-error reader\n"},
      {"3", "panic: build: no thread for the standard-output reader\n"},
  };
  const std::vector<std::string> modes[] = {
      {"-move", "2", "-shell", kEngine},
      {"-sgf", "(;B[dd])", "-shell", kEngine},
  };
  TempDir dir;
  ASSERT_EQ(setenv("LD_PRELOAD", NO_THREAD_PATH, 1), 0);
  for (const auto& c : cases) {
    ASSERT_EQ(setenv("NO_THREAD_AT", c.at, 1), 0);
    for (const auto& mode : modes) {
      SCOPED_TRACE(std::string(c.at) + " " + mode[0]);
      const DriverRun run = RunToEnd(mode, dir);
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, mode[0] == "-move" ? "Before Game Start: 1\n" : "");
    }
  }
  unsetenv("NO_THREAD_AT");
  unsetenv("LD_PRELOAD");
}

}  // namespace
}  // namespace botwire::example
