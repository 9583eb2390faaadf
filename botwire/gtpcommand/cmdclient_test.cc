#include "botwire/gtpcommand/cmdclient.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "botwire/gtpcommand/tasks.h"
#include "botwire/gtpcommand/test_support.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace botwire::gtpcommand {
namespace {

using testing::Enc;
using testing::kEngine;
using testing::kPatience;
using testing::Recorder;
using ::testing::ElementsAre;

class CMDClientTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& c : clients_) c->Close();
    for (pid_t pid : lingering_) kill(pid, SIGKILL);
    clients_.clear();
    WaitLiveTasks(1);
  }

  // Starts the test engine with `args`; the test fails if it cannot.
  std::shared_ptr<CMDClient> Engine(std::vector<std::string> args) {
    std::shared_ptr<CMDClient> c;
    Error err = NewCMDClient(kEngine, args, &c);
    EXPECT_TRUE(err.ok()) << err.text();
    if (c) {
      clients_.push_back(c);
      if (std::find(args.begin(), args.end(), "linger") != args.end()) {
        lingering_.push_back(c->pid());
      }
    }
    return c;
  }

  std::shared_ptr<CMDClient> Built(std::vector<std::string> args,
                                   const std::shared_ptr<Recorder>& rec) {
    std::shared_ptr<CMDClient> c = Engine(std::move(args));
    if (c) { EXPECT_TRUE(c->Build(rec).ok()); }
    return c;
  }

  std::vector<std::shared_ptr<CMDClient>> clients_;
  std::vector<pid_t> lingering_;
};

TEST_F(CMDClientTest, CommandLineSplitsAtWhiteSpace) {
  const std::string relative =
      std::filesystem::relative(kEngine, std::filesystem::current_path()).string();
  ASSERT_NE(relative.find('/'), std::string::npos);
  struct Case {
    std::string line;
    std::vector<std::string> argv;
  } cases[] = {
      {relative, {relative}},
      {"  " + kEngine + " \t  version=7.5   ", {kEngine, "version=7.5"}},
      {kEngine + "\n\v\f\r\xc2\x85\xe3\x80\x80" + "version=a\"b\\c", {kEngine, "version=a\"b\\c"}},
  };
  for (const Case& c : cases) {
    std::shared_ptr<CMDClient> client;
    Error err = NewCMDClientString(c.line, &client);
    ASSERT_TRUE(err.ok()) << err.text();
    clients_.push_back(client);
    // An answer shows that the program runs (/proc shows no arguments
    // while the exec is still under way).
    auto rec = std::make_shared<Recorder>();
    ASSERT_TRUE(client->Build(rec).ok());
    ASSERT_TRUE(client->PostCommand("name").ok());
    ASSERT_TRUE(rec->WaitOut("= "));
    EXPECT_EQ(testing::CommandLineOf(client->pid()), c.argv) << c.line;
  }
}

TEST_F(CMDClientTest, PostCommandWritesTheTextAndOneLineFeed) {
  testing::TempDir dir;
  const std::string log = dir.File("received");
  auto rec = std::make_shared<Recorder>();
  auto c = Built({"log=" + Enc(log)}, rec);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->PostCommand("clear_board").ok());
  Error refused = c->PostCommand("play B Q16\nclear_board");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.text(), "command holds a line feed");
  EXPECT_TRUE(c->PostCommand("a\rb").ok());
  c->Close();
  ASSERT_TRUE(rec->WaitOut("? "));
  EXPECT_EQ(testing::ReadFile(log), "clear_board\na\rb\n");
}

TEST_F(CMDClientTest, LinesReachTheTargetWholeWithTheirLineFeeds) {
  auto rec = std::make_shared<Recorder>();
  const std::string big(10000, 'x');
  auto c = Built({"analysis=" + Enc("one\r\ntwo\n"), "pause=0",
                  "raw:long=" + Enc("= " + big + "\n"), "exit=quit:1:0"},
                 rec);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->PostCommand("genmove b").ok());
  ASSERT_TRUE(c->PostCommand("long").ok());
  ASSERT_TRUE(c->PostCommand("quit").ok());
  ASSERT_TRUE(rec->WaitOut("? "));
  WaitLiveTasks(1);  // both readers have seen the end of their streams
  std::vector<std::string> out = rec->out();
  // The exit line is not ordered against the reader's lines.
  std::vector<std::string> lines;
  for (const std::string& l : out) {
    if (l != "? exit status 0") lines.push_back(l);
  }
  EXPECT_EQ(out.size(), lines.size() + 1);
  EXPECT_THAT(lines, ElementsAre("= Q16\n", "\n", "= " + big + "\n"));
  EXPECT_THAT(rec->err(), ElementsAre("one\r\n", "two\n"));
}

TEST_F(CMDClientTest, LastLineWithoutLineFeedIsNotDelivered) {
  auto rec = std::make_shared<Recorder>();
  auto c = Built({"raw:x=" + Enc("done\npartial"), "exit=y:1:0", "errafter:x=" + Enc("e1\ne2")},
                 rec);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->PostCommand("x").ok());
  ASSERT_TRUE(c->PostCommand("y").ok());
  ASSERT_TRUE(rec->WaitOut("? "));
  WaitLiveTasks(1);
  std::vector<std::string> out = rec->out();
  std::sort(out.begin(), out.end());
  EXPECT_THAT(out, ElementsAre("? exit status 0", "done\n"));
  EXPECT_THAT(rec->err(), ElementsAre("e1\n"));
}

// An engine that answers and ends at once: its answer must come before the
// exit line, or a command it did answer would fail. The target takes its
// time over the answer, so an exit line that does not wait overtakes it.
TEST_F(CMDClientTest, ExitLineComesAfterTheLastAnswer) {
  class SlowAnswers : public Recorder {
   public:
    void StdOut(std::string_view line) override {
      if (line.substr(0, 1) == "=") {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      Recorder::StdOut(line);
    }
  };
  for (int run = 0; run < 3; ++run) {
    auto rec = std::make_shared<SlowAnswers>();
    auto c = Built({"raw:x=" + Enc("= done\n"), "exitafter=x:1:3"}, rec);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->PostCommand("x").ok());
    ASSERT_TRUE(rec->WaitOut("? "));
    EXPECT_THAT(rec->out(), ElementsAre("= done\n", "? exit status 3")) << run;
    c->Close();
  }
}

// The exit line also comes after what the engine wrote on standard error
// before it ended, however slowly the target takes those lines.
TEST_F(CMDClientTest, ExitLineComesAfterTheLastAnalysis) {
  class Interleaved : public Recorder {
   public:
    void StdErr(std::string_view line) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Log("E:", line);
      Recorder::StdErr(line);
    }
    void StdOut(std::string_view line) override {
      Log("O:", line);
      Recorder::StdOut(line);
    }
    std::vector<std::string> both() {
      std::lock_guard<std::mutex> lock(mu_);
      return both_;
    }

   private:
    void Log(const char* stream, std::string_view line) {
      std::lock_guard<std::mutex> lock(mu_);
      both_.push_back(stream + std::string(line));
    }
    std::mutex mu_;
    std::vector<std::string> both_;
  };
  auto rec = std::make_shared<Interleaved>();
  auto c = Built({"analysis=" + Enc("a1\na2\na3\n"), "exit=genmove:1:3"}, rec);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->PostCommand("genmove b").ok());
  ASSERT_TRUE(rec->WaitOut("? "));
  EXPECT_THAT(rec->both(), ElementsAre("E:a1\n", "E:a2\n", "E:a3\n", "O:? exit status 3"));
}

TEST_F(CMDClientTest, KilledFromOutside) {
  auto rec = std::make_shared<Recorder>();
  auto c = Built({"linger"}, rec);
  ASSERT_NE(c, nullptr);
  kill(c->pid(), SIGKILL);
  ASSERT_TRUE(rec->WaitOut("? "));
  EXPECT_THAT(rec->out(), ElementsAre("? signal: killed"));
}

TEST_F(CMDClientTest, WriteToAGoneEngineFails) {
  auto rec = std::make_shared<Recorder>();
  auto c = Built({"exit=x:1:0"}, rec);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->PostCommand("x").ok());
  ASSERT_TRUE(rec->WaitOut("? exit status 0"));
  // Once the end is known, it is what every later command is told.
  Error err = c->PostCommand("clear_board");
  EXPECT_FALSE(err.ok());
  EXPECT_EQ(err.text(), "exit status 0");
  c->Close();
  err = c->PostCommand("clear_board");
  EXPECT_EQ(err.text(), "write: file already closed");
}

// With the engine lingering past the end of its input, its output stays
// open: only Close can end the readers.
TEST_F(CMDClientTest, CloseWakesTheReadersAtOnce) {
  auto rec = std::make_shared<Recorder>();
  auto c = Built({"linger"}, rec);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->PostCommand("version").ok());
  ASSERT_TRUE(rec->WaitOut("= 0.17"));
  EXPECT_EQ(LiveTasks(), 4);
  c->Close();
  auto readers_ended = std::async(std::launch::async, [] { WaitLiveTasks(2); });
  EXPECT_EQ(readers_ended.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(LiveTasks(), 2);  // the main flow and the exit watcher
  kill(c->pid(), SIGKILL);
}

TEST_F(CMDClientTest, SecondCloseClosesNothing) {
  auto rec = std::make_shared<Recorder>();
  auto built = Built({}, rec);
  auto unbuilt = Engine({});
  ASSERT_NE(built, nullptr);
  ASSERT_NE(unbuilt, nullptr);
  for (auto& c : {built, unbuilt}) {
    c->Close();
    // The numbers the first Close freed may be reused at once.
    int fds[3];
    for (int& fd : fds) fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    c->Close();
    for (int fd : fds) {
      EXPECT_NE(fcntl(fd, F_GETFD), -1) << "descriptor " << fd << " was closed";
      close(fd);
    }
  }
}

TEST_F(CMDClientTest, EngineInheritsOnlyItsOwnPipes) {
  // A descriptor without close-on-exec, as a parent might have left us.
  int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 3);
  auto first_rec = std::make_shared<Recorder>();
  auto first = Built({}, first_rec);
  auto later_rec = std::make_shared<Recorder>();
  auto later = Built({"linger"}, later_rec);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(later, nullptr);
  // Close-on-exec descriptors go only late in the exec: an answer shows
  // that it is complete.
  ASSERT_TRUE(later->PostCommand("name").ok());
  ASSERT_TRUE(later_rec->WaitOut("= "));
  EXPECT_EQ(testing::OpenFds(std::to_string(later->pid())), (std::set<int>{0, 1, 2}));
  // The earlier engine sees the end of its input although the later one
  // still runs.
  first->Close();
  EXPECT_TRUE(first_rec->WaitOut("? exit status 0"));
  close(stray);
}

TEST_F(CMDClientTest, EngineStartsWithDefaultSignalsAndEmptyMask) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  auto rec = std::make_shared<Recorder>();
  auto c = Built({"linger", "keepsigpipe"}, rec);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->PostCommand("name").ok());
  ASSERT_TRUE(rec->WaitOut("= "));
  // SIGPIPE is ignored in this program; the engine must not inherit that.
  // Signals 1 to 31 are the low 31 bits (the C library keeps two of the
  // real-time signals for itself).
  std::string status = testing::ReadFile("/proc/" + std::to_string(c->pid()) + "/status");
  for (std::string field : {"SigBlk:\t", "SigIgn:\t"}) {
    size_t at = status.find(field);
    ASSERT_NE(at, std::string::npos);
    unsigned long long mask = std::stoull(status.substr(at + field.size(), 16), nullptr, 16);
    EXPECT_EQ(mask & 0x7fffffffULL, 0U) << field << status.substr(at + field.size(), 16);
  }
}

TEST_F(CMDClientTest, ExitBeforeBuildIsDropped) {
  auto c = Engine({"exit=start:0:5"});
  ASSERT_NE(c, nullptr);
  WaitLiveTasks(1);  // the watcher has reaped the engine and ended
  auto rec = std::make_shared<Recorder>();
  ASSERT_TRUE(c->Build(rec).ok());
  c->Close();
  WaitLiveTasks(1);
  EXPECT_TRUE(rec->out().empty());
}

// Delivers nothing to a target that is gone; counts what it would have got.
std::atomic<int> lines_after_drop{0};
class CountingTarget : public Recorder {
 public:
  void StdOut(std::string_view) override { ++lines_after_drop; }
  void StdErr(std::string_view) override { ++lines_after_drop; }
};

TEST_F(CMDClientTest, DroppedTargetReceivesNothing) {
  auto target = std::make_shared<CountingTarget>();
  auto c = Built({"analysis=v17", "exit=quit:1:4"}, target);
  ASSERT_NE(c, nullptr);
  target.reset();
  ASSERT_TRUE(c->PostCommand("genmove b").ok());
  ASSERT_TRUE(c->PostCommand("quit").ok());
  WaitLiveTasks(1);
  EXPECT_EQ(lines_after_drop.load(), 0);
}

// A bounded write to an engine that does not read gives up at its deadline;
// the rest of a line cut part-way goes out ahead of the next line once the
// engine reads, and a line of which nothing went out never does.
TEST_F(CMDClientTest, BoundedWritesGiveUpAndLinesStayWhole) {
  testing::TempDir dir;
  const std::string gate = dir.File("gate");
  const std::string log = dir.File("log");
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  // Reads nothing until the test opens the gate, then copies its input.
  const std::string script = dir.File("engine.sh");
  testing::WriteFile(script, "#!/bin/sh\nread go < " + gate + "\nexec cat > " + log + "\n",
                     /*executable=*/true);
  std::shared_ptr<CMDClient> c;
  ASSERT_TRUE(NewCMDClient(script, {}, &c).ok());
  clients_.push_back(c);
  auto rec = std::make_shared<Recorder>();
  ASSERT_TRUE(c->Build(rec).ok());

  const std::string big(4 << 20, 'y');  // far more than a pipe holds
  const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(100); };
  bool started = false;
  Error err = c->PostCommand(big, soon(), &started);
  EXPECT_EQ(err.text(), "write: timeout");
  EXPECT_TRUE(started);
  err = c->PostCommand("lost", soon(), &started);
  EXPECT_EQ(err.text(), "write: timeout");
  EXPECT_FALSE(started);

  const int gate_fd = open(gate.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(gate_fd, 0);
  ASSERT_EQ(write(gate_fd, "go\n", 3), 3);
  close(gate_fd);
  ASSERT_TRUE(c->PostCommand("last").ok());
  c->Close();
  ASSERT_TRUE(rec->WaitOut("? exit status 0"));
  EXPECT_EQ(testing::ReadFile(log), big + "\nlast\n");
}

// Close from another thread wakes a write that waits, without a limit, for
// an engine that never reads.
TEST_F(CMDClientTest, CloseEndsAWriteUnderWay) {
  auto rec = std::make_shared<Recorder>();
  auto c = Built({"deaf=start:0"}, rec);
  ASSERT_NE(c, nullptr);
  auto write = std::async(std::launch::async,
                          [&] { return c->PostCommand(std::string(4 << 20, 'y')); });
  c->Close();
  ASSERT_EQ(write.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(write.get().text(), "write: file already closed");
  kill(c->pid(), SIGKILL);
  ASSERT_TRUE(rec->WaitOut("? signal: killed"));
}

}  // namespace
}  // namespace botwire::gtpcommand
