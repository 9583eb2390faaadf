// The behaviour both process clients promise alike (the blocking CMDClient
// and the LoopClient on an event loop), as one table run against each: a
// small driver starts and drives an engine through either, and writes down
// what the client hands over in the same words.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "botwire/gtpcommand/cmdclient.h"
#include "botwire/gtpcommand/event_loop.h"
#include "botwire/gtpcommand/loop_client.h"
#include "botwire/gtpcommand/tasks.h"
#include "botwire/gtpcommand/test_support.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace botwire::gtpcommand {
namespace {

using testing::Enc;
using testing::kEngine;
using testing::kPatience;
using testing::TempDir;
using ::testing::ElementsAreArray;

// What a client hands over, one entry per call, in order:
//   "err:LINE" "out:LINE" "cut:err" "cut:out" "ended" "input:TEXT"
//   "exit:TEXT"
// Filled from whatever thread the client calls on.
class EventLog {
 public:
  void Add(std::string entry) {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.push_back(std::move(entry));
    cv_.notify_all();
  }
  // Waits until an entry starts with `prefix`; false after kPatience.
  bool WaitFor(const std::string& prefix) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kPatience, [&] {
      for (const std::string& e : entries_) {
        if (e.rfind(prefix, 0) == 0) return true;
      }
      return false;
    });
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mu_);
    return entries_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> entries_;
};

// One engine behind one of the clients, driven from the test's thread.
class Driver {
 public:
  virtual ~Driver() = default;
  // Starts `command_line` (split at white space) with `options`.
  virtual Error Start(const std::string& command_line, const ClientOptions& options) = 0;
  virtual Error Write(const std::string& line) = 0;
  virtual bool Kill(int sig) = 0;
  // The engine sees the end of its input.
  virtual void CloseInput() = 0;
  // Waits (up to kPatience) until the engine has been reaped; true then,
  // with the description of its end in *description.
  virtual bool WaitExit(std::string* description) = 0;
  // Whether the engine has been reaped, now.
  virtual bool Reaped() = 0;
  // Ends the engine if it still runs and lets go of the client, once
  // everything it would still tell has been told.
  virtual void Finish() = 0;
  // The one way the clients read differently: whether the unfinished last
  // line of a stream reaches the target when the stream ends.
  virtual bool HandsUnfinishedLine() const = 0;

  EventLog log;
};

// CMDClient: the exit line ("? TEXT", the only line without a line feed it
// hands over) is written down as "exit:TEXT".
class CMDDriver : public Driver {
 public:
  ~CMDDriver() override { Finish(); }

  Error Start(const std::string& command_line, const ClientOptions& options) override {
    std::shared_ptr<CMDClient> client;
    Error err = NewCMDClientString(command_line, options, &client);
    if (!err.ok()) {
      EXPECT_EQ(client, nullptr);
      return err;
    }
    client_ = client;
    return client_->Build(target_);
  }
  Error Write(const std::string& line) override { return client_->PostCommand(line); }
  bool Kill(int sig) override { return client_->Kill(sig); }
  void CloseInput() override { client_->Close(); }
  bool WaitExit(std::string* description) override {
    return client_->WaitExit(kPatience, description);
  }
  bool Reaped() override { return client_->WaitExit(std::chrono::milliseconds(0), nullptr); }
  void Finish() override {
    if (!client_) return;
    client_->Close();
    client_->Kill(SIGKILL);
    client_.reset();
    WaitLiveTasks(1);  // the watcher has reaped the engine, the readers are done
  }
  bool HandsUnfinishedLine() const override { return false; }

 private:
  class Target : public LinkTarget {
   public:
    explicit Target(EventLog* log) : log_(log) {}
    void StdOut(std::string_view line) override {
      if (!line.empty() && line.back() != '\n' && line.substr(0, 2) == "? ") {
        log_->Add("exit:" + std::string(line.substr(2)));
      } else {
        log_->Add("out:" + std::string(line));
      }
    }
    void StdErr(std::string_view line) override { log_->Add("err:" + std::string(line)); }
    void LineCut(bool is_stdout) override { log_->Add(is_stdout ? "cut:out" : "cut:err"); }
    void OutputEnded() override { log_->Add("ended"); }

   private:
    EventLog* const log_;
  };

  std::shared_ptr<Target> target_ = std::make_shared<Target>(&log);
  std::shared_ptr<CMDClient> client_;
};

// LoopClient on a loop thread of its own; every call on the client is
// made there, as the match makes them.
class LoopDriver : public Driver, public LoopTarget {
 public:
  LoopDriver() {
    Error err = LoopThreads::Start(1, &threads_);
    EXPECT_TRUE(err.ok()) << err.text();
  }
  ~LoopDriver() override {
    Finish();
    threads_.reset();
  }

  Error Start(const std::string& command_line, const ClientOptions& options) override {
    return OnLoop([&] {
      Error err = LoopClient::Start(threads_->loop(0), command_line, options, this, &client_);
      if (!err.ok()) {
        EXPECT_EQ(client_, nullptr);
      }
      return err;
    });
  }
  Error Write(const std::string& line) override {
    return OnLoop([&] { return client_->Write(line); });
  }
  bool Kill(int sig) override {
    return OnLoop([&] { return client_->Kill(sig); });
  }
  void CloseInput() override {
    OnLoop([&] { client_->CloseInput(); });
  }
  // Exited, as the loop tells it.
  bool WaitExit(std::string* description) override {
    if (!log.WaitFor("exit:")) return false;
    for (const std::string& e : log.entries()) {
      if (e.rfind("exit:", 0) == 0) *description = e.substr(5);
    }
    return true;
  }
  bool Reaped() override {
    return OnLoop([&] { return client_->Reaped(); });
  }
  void Finish() override {
    if (threads_) OnLoop([&] { client_.reset(); });
  }
  bool HandsUnfinishedLine() const override { return true; }

  void StdErr(std::string_view line) override { log.Add("err:" + std::string(line)); }
  void StdOut(std::string_view line) override { log.Add("out:" + std::string(line)); }
  void LineCut(bool is_stdout) override { log.Add(is_stdout ? "cut:out" : "cut:err"); }
  void OutputEnded() override { log.Add("ended"); }
  void InputFailed(const Error& error) override { log.Add("input:" + error.text()); }
  void Exited(const std::string& description) override { log.Add("exit:" + description); }

 private:
  // Runs `fn` on the loop's thread and returns what it returned.
  template <typename Fn>
  auto OnLoop(Fn fn) -> decltype(fn()) {
    std::packaged_task<decltype(fn())()> task(std::move(fn));
    auto result = task.get_future();
    EXPECT_TRUE(threads_->loop(0)->Post([&task] { task(); }));
    return result.get();
  }

  std::unique_ptr<LoopThreads> threads_;
  std::unique_ptr<LoopClient> client_;  // on the loop's thread only
};

enum class Kind { kCMDClient, kLoopClient };

const char* KindText(Kind kind) { return kind == Kind::kCMDClient ? "CMDClient" : "LoopClient"; }

// The parameter as gtest and ctest show it.
std::string KindName(const ::testing::TestParamInfo<Kind>& info) { return KindText(info.param); }
void PrintTo(Kind kind, std::ostream* os) { *os << KindText(kind); }

class BothClientsTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    children_before_ = testing::CountChildren();
    fds_before_ = testing::OpenFds();
  }

  void TearDown() override {
    // Every client reaped its engine and closed its descriptors.
    EXPECT_EQ(testing::CountChildren(), children_before_);
    EXPECT_EQ(testing::OpenFds(), fds_before_);
    EXPECT_EQ(LiveTasks(), 1);
  }

  std::unique_ptr<Driver> NewDriver() {
    if (GetParam() == Kind::kCMDClient) return std::make_unique<CMDDriver>();
    return std::make_unique<LoopDriver>();
  }

  // `events` as the driver's client tells them: without the unfinished
  // last lines (those of "out:" and "err:" that end without a line feed)
  // when it drops them.
  static std::vector<std::string> AsTold(const Driver& driver, std::vector<std::string> events) {
    if (driver.HandsUnfinishedLine()) return events;
    std::vector<std::string> told;
    for (std::string& e : events) {
      const bool line = e.rfind("out:", 0) == 0 || e.rfind("err:", 0) == 0;
      if (line && e.back() != '\n') continue;
      told.push_back(std::move(e));
    }
    return told;
  }

  int children_before_ = 0;
  std::set<int> fds_before_;
};

INSTANTIATE_TEST_SUITE_P(Both, BothClientsTest,
                         ::testing::Values(Kind::kCMDClient, Kind::kLoopClient), KindName);

TEST_P(BothClientsTest, StartFailuresCarryTheSystemTextAndLeaveNothingRunning) {
  TempDir dir;
  const std::string script = dir.File("noshebang.sh");
  testing::WriteFile(script, "echo this must not run\n");
  chmod(script.c_str(), 0755);
  const std::string plain = dir.File("plain");
  testing::WriteFile(plain, "#!/bin/sh\n");
  chmod(plain.c_str(), 0644);
  const std::string runs = dir.File("runs.sh");
  testing::WriteFile(runs, "#!/bin/sh\n", /*executable=*/true);
  struct Case {
    std::string line;
    std::vector<std::string> environment;
    std::string text;
  } cases[] = {
      {"", {}, "exec: no command"},
      {"   ", {}, "exec: no command"},
      {" \t\n ", {}, "exec: no command"},
      {" \t\u3000 ", {}, "exec: no command"},
      {"./no/such/engine.sh", {}, "fork/exec ./no/such/engine.sh: no such file or directory"},
      {"./no-such-engine-here -x", {},
       "fork/exec ./no-such-engine-here: no such file or directory"},
      {"no-such-engine-botwire", {},
       "exec: \"no-such-engine-botwire\": executable file not found in $PATH"},
      {script, {}, "fork/exec " + script + ": exec format error"},
      {plain, {}, "fork/exec " + plain + ": permission denied"},
      {dir.path(), {}, "fork/exec " + dir.path() + ": permission denied"},
      // An environment entry without "=".
      {runs, {"NO_VALUE"}, "fork/exec " + runs + ": invalid argument"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Driver> driver = NewDriver();
    ClientOptions options;
    options.extra_environment = c.environment;
    Error err = driver->Start(c.line, options);
    EXPECT_EQ(err.ok() ? "ok" : err.text(), c.text) << c.line;
    EXPECT_TRUE(driver->log.entries().empty()) << c.line;
  }
  // TearDown checks that no child, task or descriptor is left.
}

// The options of the start reach the engine: its directory (a relative
// program path still names the file it names here), its environment on
// top of this program's (and inherited by what it starts), its own
// process group.
TEST_P(BothClientsTest, StartOptionsReachTheEngine) {
  TempDir dir;
  const std::string script = dir.File("show.sh");
  // It ends once told to, so that its end finds the target set.
  testing::WriteFile(script,
                     "#!/bin/sh\nread go\npwd\necho \"$BOTWIRE_TEST_MARK ${PATH:+path}\"\n"
                     "[ \"$(cut -d ' ' -f 5 /proc/$$/stat)\" = \"$$\" ] && echo leader ||"
                     " echo member\n"
                     "sh -c 'echo \"child $BOTWIRE_TEST_MARK\"'\n",
                     /*executable=*/true);
  std::string relative = std::filesystem::relative(script, std::filesystem::current_path());
  if (relative.find('/') == std::string::npos) relative = "./" + relative;
  const std::string elsewhere = dir.File("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string command;
    std::string working_directory;
    std::vector<std::string> environment;
    bool own_group;
    std::vector<std::string> events;
  } cases[] = {
      {relative, "", {}, false,
       {"out:" + here + "\n", "out: path\n", "out:member\n", "out:child \n"}},
      {relative + " ignored words", elsewhere, {"BOTWIRE_TEST_MARK=a b"}, true,
       {"out:" + elsewhere + "\n", "out:a b path\n", "out:leader\n", "out:child a b\n"}},
      {script, "", {"BOTWIRE_TEST_MARK=a=b"}, false,
       {"out:" + here + "\n", "out:a=b path\n", "out:member\n", "out:child a=b\n"}},
  };
  for (const Case& c : cases) {
    ClientOptions options;
    options.working_directory = c.working_directory;
    options.extra_environment = c.environment;
    options.own_process_group = c.own_group;
    std::unique_ptr<Driver> driver = NewDriver();
    Error err = driver->Start(c.command, options);
    ASSERT_TRUE(err.ok()) << c.command << ": " << err.text();
    ASSERT_TRUE(driver->Write("go").ok());
    ASSERT_TRUE(driver->log.WaitFor("exit:")) << c.command;
    std::vector<std::string> expected = c.events;
    expected.push_back("exit:exit status 0");
    EXPECT_THAT(driver->log.entries(), ElementsAreArray(expected)) << c.command;
  }
}

// The exit comes after the last lines of both streams (however much the
// engine wrote just before it ended), and tells how the engine ended;
// from then on a write tells the same and Kill sends nothing.
TEST_P(BothClientsTest, ExitComesAfterTheLastLinesAndDescribesTheEnd) {
  std::vector<std::string> flood;
  for (int i = 1; i <= 20000; ++i) flood.push_back("err:flood " + std::to_string(i) + "\n");
  std::vector<std::string> flood_then_exit = flood;
  flood_then_exit.insert(flood_then_exit.end(), {"err:last\n", "out:bye\n", "exit:exit status 4"});
  struct Case {
    std::string args;  // the engine ends on the command "x"
    std::vector<std::string> events;
  } cases[] = {
      {"exit=x:1:3", {"exit:exit status 3"}},
      {"exit=x:1:0", {"exit:exit status 0"}},
      {"kill=x:1:KILL", {"exit:signal: killed"}},
      {"kill=x:1:SEGV", {"exit:signal: segmentation fault"}},
      {"kill=x:1:TERM", {"exit:signal: terminated"}},
      {"kill=x:1:16", {"exit:signal: signal 16"}},
      {"stderr=oops%0A stdout=answer%0Apartial exit=x:1:5",
       {"err:oops\n", "out:answer\n", "out:partial", "exit:exit status 5"}},
      {"stderr=warning%0A stdout=%3D%20x%0A%0A kill=x:1:SEGV",
       {"err:warning\n", "out:= x\n", "out:\n", "exit:signal: segmentation fault"}},
      {"stderr=unfinished exit=x:1:0", {"err:unfinished", "exit:exit status 0"}},
      // Far more than a pipe holds: the engine is still writing when the
      // client first looks, and ends right after its last line.
      {"flood:start=20000 stderr=last%0A stdout=bye%0A exit=x:1:4", flood_then_exit},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Driver> driver = NewDriver();
    ASSERT_TRUE(driver->Start(kEngine + " " + c.args, ClientOptions()).ok()) << c.args;
    ASSERT_TRUE(driver->Write("x").ok());
    ASSERT_TRUE(driver->log.WaitFor("exit:")) << c.args;
    EXPECT_THAT(driver->log.entries(), ElementsAreArray(AsTold(*driver, c.events))) << c.args;
    EXPECT_TRUE(driver->Reaped()) << c.args;
    EXPECT_FALSE(driver->Kill(SIGTERM)) << c.args;
    Error err = driver->Write("name");
    EXPECT_EQ(err.text(), c.events.back().substr(5)) << c.args;
  }
}

// An engine that closes its output and lives on is told by the end of its
// output (after the standard error written before it); one that exits (and
// so closes its output too) by its exit alone, however the races between
// the end of the output and the end of the process fall.
TEST_P(BothClientsTest, EndOfOutputIsToldOnlyWhileTheEngineLives) {
  struct Case {
    std::string args;
    std::string command;
    int runs;
    std::vector<std::string> events;
  } cases[] = {
      {"closeout=x:1 linger", "x", 1, {"ended", "exit:signal: killed"}},
      {"exit=x:1:3 linger", "x", 20, {"exit:exit status 3"}},
      {"kill=x:1:KILL linger", "x", 20, {"exit:signal: killed"}},
      {"analysis=note%0A closeout=genmove:1", "genmove b", 1,
       {"err:note\n", "ended", "exit:signal: killed"}},
      {"analysis=note%0A exit=genmove:1:0", "genmove b", 20, {"err:note\n", "exit:exit status 0"}},
      {"analysis=note%0A kill=genmove:1:TERM", "genmove b", 20,
       {"err:note\n", "exit:signal: terminated"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    for (int run = 0; run < c.runs; ++run) {
      std::unique_ptr<Driver> driver = NewDriver();
      ASSERT_TRUE(driver->Start(kEngine + " " + c.args, ClientOptions()).ok());
      ASSERT_TRUE(driver->Write(c.command).ok());
      if (std::find(c.events.begin(), c.events.end(), "ended") != c.events.end()) {
        ASSERT_TRUE(driver->log.WaitFor("ended"));
        // It lives on, reading its input; its end is told by the exit.
        EXPECT_FALSE(driver->Reaped());
        EXPECT_TRUE(driver->Write("name").ok());
        EXPECT_TRUE(driver->Kill(SIGKILL));
      }
      ASSERT_TRUE(driver->log.WaitFor("exit:"));
      // Nothing comes late: the end of the output is never told after the
      // exit.
      driver->Finish();
      ASSERT_THAT(driver->log.entries(), ElementsAreArray(c.events)) << "run " << run;
    }
  }
}

// With max_line, longer lines of both streams are cut there (a line of
// several megabytes included), the rest of each is dropped up to its line
// feed, and the lines after come whole; a line of exactly max_line bytes
// is not cut; without a limit a line comes whole.
TEST_P(BothClientsTest, LongLinesAreCutAtMaxLine) {
  constexpr size_t kHuge = 5 * 1024 * 1024;
  const std::string bytes = "12345678\n123456789\n" + std::string(100000, 'a') + "\nshort\n";
  const std::vector<std::string> cut = {"12345678\n", "12345678\n", "[cut]", "aaaaaaaa\n", "[cut]",
                                        "short\n"};
  std::vector<std::string> both_cut;
  for (const char* stream : {"err", "out"}) {
    for (const std::string& line : cut) {
      both_cut.push_back(line == "[cut]" ? std::string("cut:") + stream : stream + (":" + line));
    }
  }
  both_cut.insert(both_cut.end(), {"out:= \n", "out:\n", "exit:exit status 0"});
  struct Case {
    std::string args;
    size_t max_line;
    std::vector<std::string> commands;
    std::string last;  // the event the case ends with
    std::vector<std::string> events;
  } cases[] = {
      {"raw:x=" + Enc(bytes) + " stderr=" + Enc(bytes), 8, {"x", "quit"}, "exit:", both_cut},
      {"longline:name=" + std::to_string(kHuge), 100, {"name"}, "out:\n",
       {"out:= " + std::string(98, 'x') + "\n", "cut:out", "out:\n"}},
      {"hugeerr:name=" + std::to_string(kHuge) + " answer:name=done", 10, {"name"}, "out:\n",
       {"err:" + std::string(10, 'e') + "\n", "cut:err", "out:= done\n", "out:\n"}},
      {"answer:name=12345678", 10, {"name"}, "out:\n", {"out:= 12345678\n", "out:\n"}},
      {"answer:name=123456789", 10, {"name"}, "out:\n", {"out:= 12345678\n", "cut:out", "out:\n"}},
      {"longline:name=3000000", 0, {"name"}, "out:\n",
       {"out:= " + std::string(3000000, 'x') + "\n", "out:\n"}},
  };
  for (const Case& c : cases) {
    const std::string what = c.args.substr(0, 40);
    ClientOptions options;
    options.max_line = c.max_line;
    std::unique_ptr<Driver> driver = NewDriver();
    ASSERT_TRUE(driver->Start(kEngine + " " + c.args, options).ok()) << what;
    for (const std::string& command : c.commands) ASSERT_TRUE(driver->Write(command).ok());
    ASSERT_TRUE(driver->log.WaitFor(c.last)) << what;
    // The engine writes nothing after that last event.
    std::vector<std::string> log = driver->log.entries();
    ASSERT_EQ(log.size(), c.events.size()) << what;
    for (size_t i = 0; i < c.events.size(); ++i) {
      EXPECT_TRUE(log[i] == c.events[i]) << what << ": entry " << i << " is "
                                         << log[i].substr(0, 40) << "... (" << log[i].size()
                                         << " bytes)";
    }
  }
}

// The end of the engine's input ends an engine that reads it; Kill reaches
// the engine, and with a process group of its own what it started too (the
// group ends with its leader); once the engine has been reaped Kill sends
// nothing.
TEST_P(BothClientsTest, CloseInputAndKill) {
  TempDir dir;
  const std::string script = dir.File("engine.sh");
  // Not exec'd: the shell stays the engine, its child a process apart.
  testing::WriteFile(script, "#!/bin/sh\nsleep 1000 &\necho $! >&2\necho ready\nwait\n",
                     /*executable=*/true);
  const std::string engine = kEngine + " stdout=ready%0A spawnlog=" + Enc(dir.File("spawned"));
  struct Case {
    std::string command;
    std::function<void(Driver*)> end;
    std::string exit;
    // The engine's first line of standard error is the pid of a process it
    // started in its group, which must end with it.
    bool sleeper_on_stderr;
  } cases[] = {
      {engine, [](Driver* d) { d->CloseInput(); }, "exit:exit status 0", false},
      {engine + " linger", [](Driver* d) { EXPECT_TRUE(d->Kill(SIGTERM)); },
       "exit:signal: terminated", false},
      {engine + " hang=name:1 spawn=group:600", [](Driver* d) { EXPECT_TRUE(d->Kill(SIGINT)); },
       "exit:signal: interrupt", false},
      {script, [](Driver* d) { EXPECT_TRUE(d->Kill(SIGTERM)); }, "exit:signal: terminated", true},
      {script, [](Driver* d) { EXPECT_TRUE(d->Kill(SIGKILL)); }, "exit:signal: killed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.exit);
    ClientOptions options;
    options.own_process_group = true;
    std::unique_ptr<Driver> driver = NewDriver();
    ASSERT_TRUE(driver->Start(c.command, options).ok());
    ASSERT_TRUE(driver->Write("name").ok());
    ASSERT_TRUE(driver->log.WaitFor("out:ready\n"));
    int sleeper_fd = -1;
    if (c.sleeper_on_stderr) {
      // Standard error written before the line has been handed over.
      const std::string first = driver->log.entries().front();
      ASSERT_EQ(first.rfind("err:", 0), 0u) << first;
      sleeper_fd = testing::PidFd(std::stoi(first.substr(4)));
      ASSERT_GE(sleeper_fd, 0) << "the child is gone before the test could watch it";
    }
    c.end(driver.get());
    std::string description;
    ASSERT_TRUE(driver->WaitExit(&description));
    EXPECT_EQ("exit:" + description, c.exit);
    // The exit comes last.
    ASSERT_TRUE(driver->log.WaitFor("exit:"));
    EXPECT_EQ(driver->log.entries().back(), c.exit);
    EXPECT_FALSE(driver->Kill(SIGKILL));
    if (sleeper_fd >= 0) {
      EXPECT_TRUE(testing::Ended(sleeper_fd)) << "the engine's child lives on";
      close(sleeper_fd);
    }
  }
}

}  // namespace
}  // namespace botwire::gtpcommand
