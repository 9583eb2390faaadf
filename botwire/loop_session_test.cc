#include "botwire/loop_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <ostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "botwire/gtpcommand/event_loop.h"
#include "botwire/gtpcommand/tasks.h"
#include "botwire/gtpcommand/test_support.h"
#include "botwire/gtpsession.h"
#include "gtest/gtest.h"
#include "testsupport/awaited.h"
#include "testsupport/processes.h"

namespace botwire {
namespace {

using namespace std::chrono_literals;
using gtpcommand::EventLoop;
using gtpcommand::LoopThreads;
using gtpcommand::testing::Enc;
using gtpcommand::testing::kEngine;
using gtpcommand::testing::kPatience;
using gtpcommand::testing::PidFd;
using gtpcommand::testing::ReadFile;
using gtpcommand::testing::TempDir;
using gtpcommand::testing::WriteFile;

// Short graces: the engines that need them ignore what comes before the
// next step, so how long each step takes does not change the outcome.
const SessionOptions kQuickEnd{.quit_grace = 100ms, .term_grace = 100ms};
// For an engine that SIGTERM ends: the grace after it is only a bound, and
// long, so that the end is "signal: terminated" however loaded the machine.
const SessionOptions kEndsOnTerm{.quit_grace = 100ms, .term_grace = kPatience};

std::string Line(const std::vector<std::string>& args) {
  std::string line = kEngine;
  for (const std::string& a : args) line += " " + a;
  return line;
}

// A shell script in `dir` that runs the test engine with `args` after the
// lines of `prelude`, without exec: the engine is the script's child.
std::string Script(const TempDir& dir, const std::string& prelude,
                   const std::vector<std::string>& args) {
  std::string path = dir.File("engine.sh");
  WriteFile(path, "#!/bin/sh\n" + prelude + Line(args) + "\n", /*executable=*/true);
  return path;
}

// An engine that is a shell script in `dir`, `name`, of `body`.
std::string Shell(const TempDir& dir, const std::string& name, const std::string& body) {
  std::string path = dir.File(name);
  WriteFile(path, "#!/bin/sh\n" + body, /*executable=*/true);
  return path;
}

// Whether the process behind `pidfd` ends within kPatience. Closes it.
bool Gone(int pidfd) {
  const bool ended = gtpcommand::testing::Ended(pidfd);
  close(pidfd);
  return ended;
}

// A value that one thread puts and another waits for. Shared by both
// (std::shared_ptr), so that a late put after a failed wait is harmless.
template <class T>
class Slot {
 public:
  void Put(T value) {
    std::lock_guard<std::mutex> lock(mu_);
    value_ = std::move(value);
    cv_.notify_all();
  }
  // The value, or nothing after `patience` without one.
  std::optional<T> Take(std::chrono::seconds patience = kPatience) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!cv_.wait_for(lock, patience, [this] { return value_.has_value(); })) return {};
    std::optional<T> value = std::move(value_);
    value_.reset();
    return value;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> value_;
};

// Runs `fn` on `loop` and returns once it has run.
void OnLoop(EventLoop* loop, std::function<void()> fn) {
  auto ran = std::make_shared<Slot<bool>>();
  ASSERT_TRUE(loop->Post([&fn, ran] {
    fn();
    ran->Put(true);
  }));
  // `fn` refers to the caller's frame: the test cannot go on without it.
  if (!ran->Take(testsupport::kAwaitPatience).has_value()) {
    std::fprintf(stderr, "test: a callback posted to the loop did not run\n");
    std::abort();
  }
}

// Counts down to zero; Wait blocks until then.
class Latch {
 public:
  explicit Latch(int count) : count_(count) {}
  void CountDown() {
    std::lock_guard<std::mutex> lock(mu_);
    if (--count_ == 0) cv_.notify_all();
  }
  bool Wait(std::chrono::seconds patience) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, patience, [this] { return count_ <= 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_;
};

// One session as the test's flow drives it, whichever face: GTPSession as
// it is (blocking, over the loop its sessions share), or a LoopSession on a
// loop thread of its own, whose replies the test's flow waits for on a
// condition variable. The cases below run against both, so that the two
// faces behave alike.
class Session {
 public:
  virtual ~Session() = default;
  virtual Reply Send(const std::string& command, std::chrono::milliseconds deadline = {}) {
    Begin(command, deadline);
    return Await();
  }
  // Sends `command` and returns without waiting for the reply, which Await
  // returns.
  virtual void Begin(const std::string& command, std::chrono::milliseconds deadline) = 0;
  virtual Reply Await() = 0;
  virtual std::string End() = 0;
  virtual bool Ended() = 0;
  virtual pid_t pid() = 0;
  virtual std::string StderrTail() = 0;
  virtual double Version() = 0;
};

class ThreadSession : public Session {
 public:
  explicit ThreadSession(std::shared_ptr<GTPSession> s) : s_(std::move(s)) {}
  ~ThreadSession() override {
    if (caller_.joinable()) caller_.join();
  }
  Reply Send(const std::string& command, std::chrono::milliseconds deadline) override {
    return s_->Send(command, deadline);
  }
  void Begin(const std::string& command, std::chrono::milliseconds deadline) override {
    caller_ = std::thread([this, command, deadline] { reply_ = s_->Send(command, deadline); });
  }
  Reply Await() override {
    caller_.join();
    return reply_;
  }
  std::string End() override { return s_->End(); }
  bool Ended() override { return s_->Ended(); }
  pid_t pid() override { return s_->pid(); }
  std::string StderrTail() override { return s_->StderrTail(); }
  double Version() override { return s_->Version(); }

 private:
  std::shared_ptr<GTPSession> s_;
  std::thread caller_;
  Reply reply_;
};

class OnLoopSession : public Session {
 public:
  static botwire::Error Start(const std::string& command_line, const SessionOptions& options,
                              std::unique_ptr<Session>* session) {
    std::unique_ptr<LoopThreads> threads;
    botwire::Error err = LoopThreads::Start(1, &threads);
    if (!err.ok()) return err;
    std::unique_ptr<OnLoopSession> s(new OnLoopSession(std::move(threads)));
    OnLoop(s->loop(), [&] { err = LoopSession::Start(s->loop(), command_line, options, &s->s_); });
    if (!err.ok()) return err;
    *session = std::move(s);
    return botwire::Error();
  }
  ~OnLoopSession() override {
    OnLoop(loop(), [this] { s_.reset(); });
  }
  void Begin(const std::string& command, std::chrono::milliseconds deadline) override {
    EventLoop* loop = this->loop();
    auto reply = reply_;
    ASSERT_TRUE(loop->Post([this, loop, reply, command, deadline] {
      // Every reply comes on the loop thread, and never inside Send.
      auto inside = std::make_shared<bool>(true);
      s_->Send(command, deadline, [loop, reply, inside](Reply r) {
        EXPECT_FALSE(*inside) << r.Command;
        EXPECT_TRUE(loop->InLoopThread());
        reply->Put(std::move(r));
      });
      *inside = false;
    }));
  }
  Reply Await() override {
    std::optional<Reply> r = reply_->Take(4 * kPatience);
    if (r.has_value()) return *r;
    ADD_FAILURE() << "no reply";
    Reply none;
    none.Status = ReplyStatus::kWriteFailed;
    none.Text = "no reply";
    return none;
  }
  std::string End() override {
    auto end = std::make_shared<Slot<std::string>>();
    EventLoop* loop = this->loop();
    OnLoop(loop, [&] {
      auto inside = std::make_shared<bool>(true);
      s_->End([loop, end, inside](const std::string& description) {
        EXPECT_FALSE(*inside);
        EXPECT_TRUE(loop->InLoopThread());
        end->Put(description);
      });
      *inside = false;
    });
    std::optional<std::string> description = end->Take(4 * kPatience);
    if (description.has_value()) return *description;
    ADD_FAILURE() << "End never finished";
    return "";
  }
  bool Ended() override { return Get<bool>([this] { return s_->Ended(); }); }
  pid_t pid() override { return Get<pid_t>([this] { return s_->pid(); }); }
  std::string StderrTail() override {
    return Get<std::string>([this] { return s_->StderrTail(); });
  }
  double Version() override { return Get<double>([this] { return s_->Version(); }); }

 private:
  explicit OnLoopSession(std::unique_ptr<LoopThreads> threads) : threads_(std::move(threads)) {}
  EventLoop* loop() const { return threads_->loop(0); }
  template <class T>
  T Get(std::function<T()> fn) {
    T value{};
    OnLoop(loop(), [&] { value = fn(); });
    return value;
  }

  std::unique_ptr<LoopThreads> threads_;
  std::unique_ptr<LoopSession> s_;  // on the loop thread only
  std::shared_ptr<Slot<Reply>> reply_ = std::make_shared<Slot<Reply>>();
};

enum class Kind { kThreads, kLoop };

// The face's name, in test names and in the messages of a failed case.
std::string KindName(Kind kind) { return kind == Kind::kThreads ? "GTPSession" : "LoopSession"; }
void PrintTo(Kind kind, std::ostream* os) { *os << KindName(kind); }

class BothSessionsTest : public ::testing::TestWithParam<Kind> {
 protected:
  void TearDown() override { gtpcommand::WaitLiveTasks(1); }

  botwire::Error TryStart(const std::string& command_line, const SessionOptions& options,
                          std::unique_ptr<Session>* session) {
    if (GetParam() == Kind::kLoop) return OnLoopSession::Start(command_line, options, session);
    std::shared_ptr<GTPSession> s;
    botwire::Error err = NewGTPSession(command_line, options, &s);
    if (err.ok()) *session = std::make_unique<ThreadSession>(std::move(s));
    return err;
  }
  std::unique_ptr<Session> Start(const std::string& command_line,
                                 const SessionOptions& options = {}) {
    std::unique_ptr<Session> s;
    botwire::Error err = TryStart(command_line, options, &s);
    EXPECT_TRUE(err.ok()) << err.text();
    return s;
  }
  std::unique_ptr<Session> Engine(const std::vector<std::string>& args,
                                  const SessionOptions& options = {}) {
    return Start(Line(args), options);
  }
};

INSTANTIATE_TEST_SUITE_P(, BothSessionsTest, ::testing::Values(Kind::kThreads, Kind::kLoop),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return KindName(info.param);
                         });

// What the engine writes for the session's first command (id 1), and what
// the session makes of it.
TEST_P(BothSessionsTest, AnswersAreMatchedById) {
  struct Case {
    std::string bytes;
    ReplyStatus status;
    std::string text;
    std::string also = "";  // a further engine argument
  } cases[] = {
      {"=1 Q16\n\n", ReplyStatus::kOk, "Q16"},
      {"=1\n\n", ReplyStatus::kOk, ""},
      {"=1 \n\n", ReplyStatus::kOk, ""},
      {"=1 a\nb\n  c\n\n", ReplyStatus::kOk, "a\nb\n  c"},
      {"=1\r\nboard\r\n\r\n", ReplyStatus::kOk, "\nboard"},
      {"?1 illegal move\n\n", ReplyStatus::kFailure, "illegal move"},
      // No id: the command waiting now.
      {"= Q16\n\n", ReplyStatus::kOk, "Q16"},
      // Lines outside an answer, and whole answers of other ids, are passed
      // over; inside an answer a mark is just text.
      {"thinking...\n=7 other\n=1 no\n\n?1 yes\n= x\n\n", ReplyStatus::kFailure, "yes\n= x"},
      // A mark whose id cannot be read ends the command; the line is quoted,
      // escaped and cut.
      {"banner\n=Q16\n\n", ReplyStatus::kBadAnswer, "unreadable answer \"=Q16\""},
      {"?1x \"\\\x01\xff\n\n", ReplyStatus::kBadAnswer,
       "unreadable answer \"?1x \\\"\\\\\\x01\\xff\""},
      {"=" + std::string(70, 'x') + "\n\n", ReplyStatus::kBadAnswer,
       "unreadable answer \"=" + std::string(63, 'x') + "\"..."},
      // Cut off by the end of the engine, before its empty line or inside
      // its first line: no answer.
      {"=1 Q16\n", ReplyStatus::kEngineEnded, "exit status 0", "exitafter=x:1:0"},
      {"=1 Q16", ReplyStatus::kEngineEnded, "exit status 4", "exitafter=x:1:4"},
      // Written whole before the end: the answer.
      {"=1 Q16\n\n", ReplyStatus::kOk, "Q16", "exitafter=x:1:4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes + " " + c.also);
    auto s = Engine({"raw:x=" + Enc(c.bytes), c.also});
    ASSERT_NE(s, nullptr);
    Reply r = s->Send("x", kPatience);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Text, c.text);
    EXPECT_EQ(r.Command, "x");
    s->End();
  }
}

TEST_P(BothSessionsTest, CommandsOfAnEngineThatEchoesIds) {
  auto s = Engine({"nameis=" + Enc("Test Engine"), "multiline:showboard=3", "fail=komi",
                   "answer:final_score=" + Enc("B+3.5"), "illegal=D4", "moves=Q16,resign",
                   "analysis=v17", "lines=2", "pause=100"});
  ASSERT_NE(s, nullptr);
  struct Case {
    std::string command;
    ReplyStatus status;
    std::string text;
    std::chrono::milliseconds deadline = kPatience;
  } cases[] = {
      // More than the clock holds: no limit.
      {"name", ReplyStatus::kOk, "Test Engine", std::chrono::milliseconds::max()},
      {"showboard", ReplyStatus::kOk, "line 1\nline 2\nline 3"},
      {"komi 6.5", ReplyStatus::kFailure, "failed komi"},
      {"play b d4", ReplyStatus::kFailure, "illegal move"},
      {"play b q4", ReplyStatus::kOk, ""},
      {"genmove b", ReplyStatus::kOk, "Q16"},
      {"genmove w", ReplyStatus::kOk, "resign"},
      {"final_score", ReplyStatus::kOk, "B+3.5"},
      {"bad\ncommand", ReplyStatus::kWriteFailed, "command holds a line feed"},
      {"version", ReplyStatus::kOk, "0.17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Reply r = s->Send(c.command, c.deadline);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Text, c.text);
    EXPECT_EQ(r.Command, c.command);
    const bool genmove = c.command.starts_with("genmove");
    // Only genmove writes analysis, and its lines stay with its own answer.
    EXPECT_EQ(std::count(r.ErrOut.begin(), r.ErrOut.end(), '\n'), genmove ? 2 : 0) << r.ErrOut;
    // Its answer comes after its pause: Elapsed runs from the write to the
    // answer's end.
    if (genmove) {
      EXPECT_GE(r.Elapsed, 100ms);
    }
  }
  EXPECT_EQ(s->Version(), 0.17);
  EXPECT_EQ(s->End(), "exit status 0");
}

// A command that is not answered in time times out; its answer, if it
// comes late, is dropped, with or without ids, and the session goes on.
TEST_P(BothSessionsTest, LateAnswersAreNeverTakenForTheNext) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::chrono::milliseconds deadline = 100ms;
    std::string text = "timeout after 100ms";
  } cases[] = {
      {"never answered", {"hang=genmove:1"}},
      {"answered late", {"late=genmove:1"}},
      {"answered late without ids", {"late=genmove:1", "noid"}},
      // Written all the same, so its answer is owed too.
      {"deadline passed already", {"late=genmove:1", "noid"}, -1ms, "timeout after -1ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"analysis=none", "nameis=next"});
    auto s = Engine(args);
    ASSERT_NE(s, nullptr);
    Reply r = s->Send("genmove b", c.deadline);
    EXPECT_EQ(r.Status, ReplyStatus::kTimeout);
    EXPECT_EQ(r.Text, c.text);
    EXPECT_GE(r.Elapsed, c.deadline);
    r = s->Send("name", kPatience);
    EXPECT_EQ(r.Status, ReplyStatus::kOk);
    EXPECT_EQ(r.Text, "next");
    r = s->Send("genmove b", kPatience);
    EXPECT_EQ(r.Text, "Q16");
    EXPECT_EQ(s->End(), "exit status 0");
  }
}

// The deadline bounds the write to an engine that has stopped reading. A
// line the deadline cut part-way is finished ahead of the next, so the
// engine reads whole commands, and its answer is dropped when it comes; a
// command of which nothing reached the engine is never written later and is
// owed nothing (without ids, a bare answer taken for it would be the next
// command's).
TEST_P(BothSessionsTest, TheDeadlineBoundsTheWrite) {
  TempDir dir;
  const std::string log = dir.File("log");
  auto s = Engine({"nameis=up", "deaf=name:1", "resume=USR1", "noid", "log=" + log});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Send("name", kPatience).Text, "up");
  // Far more than a pipe holds.
  const std::string big = "x" + std::string(4 << 20, 'y');
  Reply r = s->Send(big, 200ms);
  EXPECT_EQ(r.Status, ReplyStatus::kTimeout);
  EXPECT_EQ(r.Text, "timeout after 200ms");
  // Nothing of it gets into the pipe: the rest of the first line holds it up.
  r = s->Send("genmove b", 100ms);
  EXPECT_EQ(r.Status, ReplyStatus::kTimeout);
  // The engine reads again: the rest of the long line, its bare answer
  // (dropped), then the next command.
  ASSERT_EQ(kill(s->pid(), SIGUSR1), 0);
  r = s->Send("name", kPatience);
  EXPECT_EQ(r.Status, ReplyStatus::kOk);
  EXPECT_EQ(r.Text, "up");
  EXPECT_EQ(s->End(), "exit status 0");
  const std::string got = ReadFile(log);
  EXPECT_EQ(got.find("genmove"), std::string::npos);
  // The long line whole, then the last "name".
  const size_t long_line = got.find("2 " + big + "\n");
  ASSERT_NE(long_line, std::string::npos);
  EXPECT_EQ(got.substr(long_line + big.size() + 3), "4 name\n5 quit\n");
}

// Engines whose standard output ends, that answer what cannot be read, or
// whose input is gone: the command waiting then ends long before its
// deadline, and every later one ends the same way.
TEST_P(BothSessionsTest, EveryWaitEndsWhenNoAnswerCanCome) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    ReplyStatus status;
    std::string text;
    bool version_first = false;  // "version" is sent (and answered) first
    bool ended = false;          // the engine has ended by then
    std::chrono::milliseconds deadline = kPatience;  // of "name"
  } cases[] = {
      // The engine closes its output at once, or while "name" waits.
      {"output closed at start", {"closeout=start:0"}, ReplyStatus::kOutputEnded,
       "standard output ended"},
      {"output closed during the wait", {"closeout=name:1"}, ReplyStatus::kOutputEnded,
       "standard output ended"},
      {"unreadable answer", {"raw:name=" + Enc("=5x tester\n\n")}, ReplyStatus::kBadAnswer,
       "unreadable answer \"=5x tester\""},
      // The engine closes its input as it answers "version", and lives on:
      // "name" meets a broken pipe.
      {"input closed", {"closein=version:1"}, ReplyStatus::kWriteFailed, "write: broken pipe",
       true},
      // The wait for the engine's end after the broken pipe ends with the
      // deadline too.
      {"input closed, a deadline shorter than the wait for the end",
       {"closein=version:1"},
       ReplyStatus::kWriteFailed,
       "write: broken pipe",
       true,
       false,
       100ms},
      // The engine exits after its answer to "version": "name" meets its end,
      // however the write and the end fall.
      {"engine ended between commands", {"exitafter=version:1:5"}, ReplyStatus::kEngineEnded,
       "exit status 5", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string log = dir.File("log");
    std::vector<std::string> args = c.args;
    args.push_back("log=" + log);
    args.push_back("linger");
    auto s = Engine(args, kQuickEnd);
    ASSERT_NE(s, nullptr);
    if (c.version_first) {
      ASSERT_EQ(s->Send("version", kPatience).Status, ReplyStatus::kOk);
    }
    const auto sent = std::chrono::steady_clock::now();
    Reply r = s->Send("name", c.deadline);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Text, c.text);
    if (c.deadline < kPatience) {
      // Well before the wait for the end would have run out.
      EXPECT_LT(std::chrono::steady_clock::now() - sent, gtpcommand::CMDClient::kBrokenPipeGrace);
    }
    // Later commands end the same way; after the end of the output, or of
    // the engine, they are not written.
    r = s->Send("showboard", kPatience);
    if (c.status != ReplyStatus::kBadAnswer) {
      EXPECT_EQ(r.Status, c.status);
      EXPECT_EQ(r.Text, c.text);
    }
    EXPECT_EQ(s->Ended(), c.ended);
    s->End();
    if (c.status == ReplyStatus::kOutputEnded || c.ended) {
      // The engine has read all it was sent by the time it has ended.
      EXPECT_EQ(ReadFile(log).find("showboard"), std::string::npos) << ReadFile(log);
    }
  }
}

TEST_P(BothSessionsTest, EngineEndsWhileACommandIsPending) {
  struct Case {
    std::string arg;
    std::string description;
  } cases[] = {
      {"exit=genmove:1:3", "exit status 3"},
      {"kill=genmove:1:KILL", "signal: killed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    auto s = Engine({c.arg, "analysis=v17", "lines=2", "linger"}, kQuickEnd);
    ASSERT_NE(s, nullptr);
    Reply r = s->Send("genmove b");
    EXPECT_EQ(r.Status, ReplyStatus::kEngineEnded);
    EXPECT_EQ(r.Text, c.description);
    // The analysis written before the end stays with the command.
    EXPECT_EQ(std::count(r.ErrOut.begin(), r.ErrOut.end(), '\n'), 2) << r.ErrOut;
    EXPECT_TRUE(s->Ended());
    // Once the engine has ended, commands are not written.
    r = s->Send("name");
    EXPECT_EQ(r.Status, ReplyStatus::kEngineEnded);
    EXPECT_EQ(r.Text, c.description);
    EXPECT_EQ(s->End(), c.description);
  }
}

// What the session keeps of long lines and floods: lines cut at max_line,
// standard error cut at err_keep_bytes, the last 10 lines in the tail, and
// every line (cut) seen by the traffic callback, in order.
TEST_P(BothSessionsTest, BoundedLinesAndStandardError) {
  struct Seen {
    std::mutex mu;
    std::vector<std::pair<char, std::string>> lines;
  };
  struct Case {
    std::string name;
    std::vector<std::string> args;
    size_t max_line;
    size_t err_keep_bytes;
    std::string text;
    std::string err_out;
    std::string tail;
    std::vector<std::pair<char, std::string>> traffic;  // empty: not checked
    size_t max_answer_bytes = SessionOptions().max_answer_bytes;
  } cases[] = {
      // Without a cap on the answer, to show max_line alone holds the line.
      {"a long answer line",
       {"hugeout:name=" + std::to_string(64 << 20)},
       10,
       0,
       "xxxxxxx",
       "",
       "",
       {{'>', "1 name"},
        {'<', "=1 xxxxxxx"},
        {'<', "[line cut at 10 bytes]"},
        {'<', ""},
        {'>', "2 version"},
        {'<', "=2 0.17"}},
       0},
      {"a long standard-error line",
       {"hugeerr:name=" + std::to_string(64 << 20), "flood:version=1"},
       16,
       0,
       "",
       std::string(16, 'e') + "\n",
       std::string(16, 'e') + "\nflood 1\n",
       {{'>', "1 name"},
        {'!', std::string(16, 'e')},
        {'!', "[line cut at 16 bytes]"},
        {'<', "=1 "},
        {'<', ""},
        {'>', "2 version"},
        {'!', "flood 1"},
        {'<', "=2 0.17"}}},
      {"a flood kept in part",
       {"flood:name=100000"},
       0,
       100,
       "",
       "flood 1\nflood 2\nflood 3\nflood 4\nflood 5\nflood 6\nflood 7\nflood 8\nflood 9\n"
       "flood 10\nflood 11\nflood 12\n[standard error cut at 100 bytes]\n",
       "flood 99991\nflood 99992\nflood 99993\nflood 99994\nflood 99995\nflood 99996\n"
       "flood 99997\nflood 99998\nflood 99999\nflood 100000\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shared with the callback: the link's readers may still hand over the
    // engine's last lines (its answer to "quit") after End has returned.
    auto seen = std::make_shared<Seen>();
    SessionOptions options;
    options.max_line = c.max_line;
    options.err_keep_bytes = c.err_keep_bytes;
    options.max_answer_bytes = c.max_answer_bytes;
    options.traffic = [seen](char stream, std::string_view line) {
      std::lock_guard<std::mutex> lock(seen->mu);
      seen->lines.emplace_back(stream, line);
    };
    auto s = Engine(c.args, options);
    ASSERT_NE(s, nullptr);
    Reply r = s->Send("name", kPatience);
    EXPECT_EQ(r.Status, ReplyStatus::kOk);
    EXPECT_EQ(r.Text, c.text);
    EXPECT_EQ(r.ErrOut, c.err_out);
    // The line after a cut one is whole.
    ASSERT_EQ(s->Send("version", kPatience).Text, "0.17");
    if (!c.tail.empty()) {
      EXPECT_EQ(s->StderrTail(), c.tail);
    }
    s->End();
    if (c.traffic.empty()) continue;
    std::lock_guard<std::mutex> lock(seen->mu);
    std::vector<std::pair<char, std::string>> first(
        seen->lines.begin(),
        seen->lines.begin() + std::min(seen->lines.size(), c.traffic.size()));
    EXPECT_EQ(first, c.traffic);
  }
}

// Engines whose standard output does not stop while a command waits: past
// max_answer_bytes the engine is killed and reaped, and the command fails,
// however the bytes come; max_line cutting the endless line or not, it is
// counted whole. An answer of exactly the cap (its line feeds and carriage
// returns counted) is still taken.
TEST_P(BothSessionsTest, AnAnswerPastItsCapEndsTheEngine) {
  TempDir dir;
  const std::string lines = Shell(dir, "lines.sh",
                                  "read command\n"
                                  "printf '=1 D4\\n'\n"
                                  "exec yes 'info move D4 visits 1'\n");
  const std::string line = Shell(dir, "line.sh",
                                 "read command\n"
                                 "printf '=1 D4 '\n"
                                 "exec tr '\\000' x </dev/zero\n");
  const std::string banner = Shell(dir, "banner.sh", "read command\nexec yes banner\n");
  const std::string exact = Line({"raw:genmove=" + Enc("=1 a\r\nbb\n\n")});
  const size_t cap = SessionOptions().max_answer_bytes;
  struct Case {
    std::string name;
    std::string engine;
    size_t max_line;
    size_t max_answer_bytes;
    std::string text;  // "Q16" and the like: taken, the engine lives on
  } cases[] = {
      {"lines without end after its first", lines, 0, cap, "answer too long"},
      {"one line without end, held to the cap by the link", line, 0, cap, "answer too long"},
      {"one line without end, cut at max_line", line, 64, cap, "answer too long"},
      {"one line without end, max_line above the cap", line, 8 * cap, cap, "answer too long"},
      {"lines without end outside an answer", banner, 0, cap, "answer too long"},
      {"an answer of exactly the cap", exact, 0, 10, "a\nbb"},
      {"one byte past the cap", exact, 0, 9, "answer too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options = kQuickEnd;
    options.max_line = c.max_line;
    options.max_answer_bytes = c.max_answer_bytes;
    auto s = Start(c.engine, options);
    ASSERT_NE(s, nullptr);
    Reply r = s->Send("genmove b", kPatience);
    EXPECT_EQ(r.Text, c.text);
    if (c.text != "answer too long") {
      EXPECT_EQ(r.Status, ReplyStatus::kOk);
      EXPECT_FALSE(s->Ended());
      EXPECT_EQ(s->End(), "exit status 0");
      continue;
    }
    EXPECT_EQ(r.Status, ReplyStatus::kBadAnswer);
    // Reaped by the time the reply comes, its deadline far off.
    EXPECT_TRUE(s->Ended());
    EXPECT_LT(r.Elapsed, kPatience);
    r = s->Send("name", kPatience);
    EXPECT_EQ(r.Status, ReplyStatus::kEngineEnded);
    EXPECT_EQ(r.Text, "signal: killed");
    EXPECT_EQ(s->End(), "signal: killed");
    EXPECT_EQ(gtpcommand::testing::CountChildren(), 0);
  }
}

// Floods of short standard-error lines never end the engine, however long:
// a reply keeps err_keep_bytes of them, or max_answer_bytes when that is 0,
// and a flood without end ends with the command's deadline.
TEST_P(BothSessionsTest, AFloodOfStandardErrorIsKeptInPart) {
  TempDir dir;
  // About 1.2 MB of lines before the answer.
  const std::string flood = Line({"flood:genmove=100000", "analysis=none"});
  const std::string endless = Shell(dir, "flood.sh", "read command\nexec yes flood 3>&1 >&2\n");
  const size_t cap = SessionOptions().max_answer_bytes;
  struct Case {
    std::string name;
    std::string engine;
    size_t err_keep_bytes;
    size_t max_answer_bytes;
    size_t kept;  // the most bytes of lines kept
    std::chrono::milliseconds deadline;
    ReplyStatus status;
  } cases[] = {
      {"err_keep_bytes set", flood, 4096, cap, 4096, kPatience, ReplyStatus::kOk},
      {"err_keep_bytes 0: the answer's cap", flood, 0, cap, cap, kPatience, ReplyStatus::kOk},
      {"err_keep_bytes 0, a small cap", flood, 0, 1000, 1000, kPatience, ReplyStatus::kOk},
      {"without end", endless, 4096, cap, 4096, 300ms, ReplyStatus::kTimeout},
      {"without end, err_keep_bytes 0", endless, 0, cap, cap, 300ms, ReplyStatus::kTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options = kQuickEnd;
    options.err_keep_bytes = c.err_keep_bytes;
    options.max_answer_bytes = c.max_answer_bytes;
    auto s = Start(c.engine, options);
    ASSERT_NE(s, nullptr);
    Reply r = s->Send("genmove b", c.deadline);
    EXPECT_EQ(r.Status, c.status);
    const std::string note = "[standard error cut at " + std::to_string(c.kept) + " bytes]\n";
    EXPECT_LE(r.ErrOut.size(), c.kept + note.size());
    EXPECT_FALSE(s->Ended());
    if (c.status == ReplyStatus::kOk) {
      EXPECT_EQ(r.Text, "Q16");
      EXPECT_TRUE(r.ErrOut.starts_with("flood 1\nflood 2\n")) << r.ErrOut.substr(0, 64);
      EXPECT_TRUE(r.ErrOut.ends_with(note)) << r.ErrOut.substr(r.ErrOut.size() - 64);
      EXPECT_EQ(s->Send("name", kPatience).Status, ReplyStatus::kOk);
    }
    s->End();
  }
}

// Scripts that run the engine as their child. End reaches the whole group:
// nothing is left behind, whatever the script and its engine ignore.
TEST_P(BothSessionsTest, OrderlyEndLeavesNoProcessBehind) {
  struct Case {
    std::string name;
    std::string prelude;
    std::vector<std::string> args;
    SessionOptions options;
    std::string description;  // empty: not checked
  } cases[] = {
      // Both ignore "quit" and SIGTERM: only SIGKILL ends them.
      {"ignores quit and TERM", "trap '' TERM\n", {"hang=quit:1", "linger"}, kQuickEnd,
       "signal: killed"},
      // The engine ignores "quit"; SIGTERM to the group ends both.
      {"script without exec", "", {"hang=quit:1", "linger"}, kQuickEnd, ""},
      // The engine quits; its script ends after it, well within the grace.
      {"cooperative engine", "", {}, {}, "exit status 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto s = Start(Script(dir, c.prelude, c.args), c.options);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Send("name", kPatience).Status, ReplyStatus::kOk);
    std::vector<pid_t> children = testsupport::ChildrenOf(s->pid(), /*with_zombies=*/false);
    ASSERT_EQ(children.size(), 1u);
    int script = PidFd(s->pid());
    int engine = PidFd(children[0]);
    ASSERT_GE(script, 0);
    ASSERT_GE(engine, 0);
    EXPECT_FALSE(s->Ended());
    const std::string description = s->End();
    if (!c.description.empty()) {
      EXPECT_EQ(description, c.description);
    }
    EXPECT_TRUE(s->Ended());
    EXPECT_EQ(s->End(), description);
    EXPECT_TRUE(Gone(script));
    EXPECT_TRUE(Gone(engine));
    EXPECT_EQ(gtpcommand::testing::CountChildren(), 0);
  }
}

// End while a command waits for its answer, or in its write to an engine
// whose input pipe is full and that never reads: the command ends with the
// engine's end, and End waits neither behind the write nor for more than
// its graces.
TEST_P(BothSessionsTest, EndWhileASendWaits) {
  struct Case {
    std::string name;
    std::string prelude;  // empty: the engine without a script
    std::vector<std::string> args;
    SessionOptions options;
    std::string description;
  } cases[] = {
      {"waits for its answer", "", {"hang=genmove:1", "hang=quit:1", "linger"}, kQuickEnd,
       "signal: terminated"},
      {"waits in its write, ends on TERM", "exec ", {"fillin=FIFO"}, kEndsOnTerm,
       "signal: terminated"},
      {"waits in its write, ignores TERM", "trap '' TERM\nexec ", {"fillin=FIFO"}, kQuickEnd,
       "signal: killed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    std::vector<std::string> args = c.args;
    int reader = -1;
    if (!c.prelude.empty()) {
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      // Opened for writing too, so that a wait for its line blocks in poll
      // until the line comes.
      reader = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(reader, 0);
      for (std::string& a : args) {
        if (a == "fillin=FIFO") a = "fillin=" + fifo;
      }
    }
    auto s = c.prelude.empty() ? Engine(args, c.options)
                               : Start(Script(dir, c.prelude, args), c.options);
    ASSERT_NE(s, nullptr);
    if (reader >= 0) {
      // The engine has filled its input: the next write blocks at once.
      char buf[7] = {};
      const ssize_t n = read(reader, buf, sizeof buf - 1);
      close(reader);
      ASSERT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "filled");
    } else {
      ASSERT_EQ(s->Send("name", kPatience).Status, ReplyStatus::kOk);
    }
    s->Begin("genmove b", {});
    EXPECT_EQ(s->End(), c.description);
    Reply r = s->Await();
    EXPECT_EQ(r.Status, ReplyStatus::kEngineEnded);
    EXPECT_EQ(r.Text, c.description);
    EXPECT_EQ(r.Command, "genmove b");
  }
}

TEST_P(BothSessionsTest, EngineThatCannotStart) {
  std::unique_ptr<Session> s;
  botwire::Error err = TryStart("   ", {}, &s);
  EXPECT_EQ(err.text(), "exec: no command");
  EXPECT_EQ(s, nullptr);
  err = TryStart("./no-such-engine.sh x", {}, &s);
  EXPECT_EQ(err.text(), "fork/exec ./no-such-engine.sh: no such file or directory");
  EXPECT_EQ(s, nullptr);
}

// Sessions whose flows run on a loop: each plays `commands` in turn,
// checking every reply against `want`, then ends its engine and destroys
// itself inside End's callback.
class Player {
 public:
  Player(EventLoop* loop, std::string command_line, std::vector<std::string> commands,
         std::function<void(Player*)> finished)
      : loop_(loop),
        command_line_(std::move(command_line)),
        commands_(std::move(commands)),
        finished_(std::move(finished)) {}

  // Loop thread.
  botwire::Error Start(const SessionOptions& options = {}) {
    return LoopSession::Start(loop_, command_line_, options, &session_);
  }
  // Loop thread.
  void Play() { next(); }

  std::vector<Reply> replies;  // read once finished
  std::string end;

 private:
  void next() {
    if (replies.size() == commands_.size()) {
      session_->End([this](const std::string& description) {
        end = description;
        session_.reset();
        finished_(this);
      });
      return;
    }
    session_->Send(commands_[replies.size()], kPatience, [this](Reply r) {
      replies.push_back(std::move(r));
      next();
    });
  }

  EventLoop* const loop_;
  const std::string command_line_;
  const std::vector<std::string> commands_;
  const std::function<void(Player*)> finished_;
  std::unique_ptr<LoopSession> session_;
};

// Many engines on one loop, each writing its analysis on standard error
// just before each answer, as engines do: every line of it is read ahead of
// the answer and kept with its own command, whatever the loop's other
// engines do meanwhile.
TEST(LoopSessionTest, StandardErrorBeforeEachAnswerUnderLoad) {
  constexpr int kSessions = 40;
  constexpr int kMoves = 25;
  constexpr int kLines = 30;
  std::unique_ptr<LoopThreads> threads;
  ASSERT_TRUE(LoopThreads::Start(1, &threads).ok());
  EventLoop* loop = threads->loop(0);
  Latch done(kSessions);
  std::vector<std::unique_ptr<Player>> players;
  for (int i = 0; i < kSessions; ++i) {
    players.push_back(std::make_unique<Player>(
        loop, Line({"analysis=v17", "lines=" + std::to_string(kLines), "moves=Q16,D4,C3"}),
        std::vector<std::string>(kMoves, "genmove b"), [&done](Player*) { done.CountDown(); }));
  }
  OnLoop(loop, [&] {
    for (auto& p : players) {
      botwire::Error err = p->Start();
      ASSERT_TRUE(err.ok()) << err.text();
    }
    for (auto& p : players) p->Play();
  });
  ASSERT_TRUE(done.Wait(4 * kPatience));
  const char* moves[] = {"Q16", "D4", "C3"};
  for (const auto& p : players) {
    ASSERT_EQ(p->replies.size(), static_cast<size_t>(kMoves));
    for (int m = 0; m < kMoves; ++m) {
      const Reply& r = p->replies[static_cast<size_t>(m)];
      SCOPED_TRACE(m);
      EXPECT_EQ(r.Status, ReplyStatus::kOk);
      EXPECT_EQ(r.Text, moves[m % 3]);
      EXPECT_EQ(std::count(r.ErrOut.begin(), r.ErrOut.end(), '\n'), kLines) << r.ErrOut;
    }
    EXPECT_EQ(p->end, "exit status 0");
  }
}

// 200 engines on two loops at once, playing: every reply right, and no
// thread made for any session or engine: the loops' two threads are all
// the threads there are besides those from before (some of which, from
// earlier tests, may be ending).
TEST(LoopSessionTest, TwoHundredSessionsOnTwoLoops) {
  constexpr int kSessions = 200;
  // A sanitizer's runtime starts a thread of its own with the first thread
  // a program makes: one made and joined first keeps it out of the count.
  std::thread([] {}).join();
  const std::set<int> before = testsupport::ThreadIds();
  std::unique_ptr<LoopThreads> threads;
  ASSERT_TRUE(LoopThreads::Start(2, &threads).ok());
  const std::set<int> loops = testsupport::Added(before, testsupport::ThreadIds());
  EXPECT_EQ(loops.size(), 2u);
  Latch started(kSessions);
  Latch done(kSessions);
  std::vector<std::unique_ptr<Player>> players;
  const std::vector<std::string> commands = {"name", "genmove b", "play w d4", "genmove b",
                                             "version"};
  for (int i = 0; i < kSessions; ++i) {
    players.push_back(std::make_unique<Player>(
        threads->loop(i % 2),
        Line({"nameis=p" + std::to_string(i), "moves=A" + std::to_string(i % 19 + 1) + ",pass",
              "analysis=v17"}),
        commands, [&done](Player*) { done.CountDown(); }));
  }
  for (int i = 0; i < kSessions; ++i) {
    Player* p = players[static_cast<size_t>(i)].get();
    ASSERT_TRUE(threads->loop(i % 2)->Post([p, &started] {
      botwire::Error err = p->Start();
      EXPECT_TRUE(err.ok()) << err.text();
      started.CountDown();
    }));
  }
  ASSERT_TRUE(started.Wait(4 * kPatience));
  // Every engine runs, and no thread came with any.
  EXPECT_EQ(testsupport::Added(before, testsupport::ThreadIds()), loops);
  for (int i = 0; i < kSessions; ++i) {
    Player* p = players[static_cast<size_t>(i)].get();
    ASSERT_TRUE(threads->loop(i % 2)->Post([p] { p->Play(); }));
  }
  ASSERT_TRUE(done.Wait(4 * kPatience));
  EXPECT_EQ(testsupport::Added(before, testsupport::ThreadIds()), loops);
  for (int i = 0; i < kSessions; ++i) {
    const Player& p = *players[static_cast<size_t>(i)];
    SCOPED_TRACE(i);
    ASSERT_EQ(p.replies.size(), commands.size());
    const std::vector<std::string> want = {"p" + std::to_string(i),
                                           "A" + std::to_string(i % 19 + 1), "", "pass", "0.17"};
    for (size_t k = 0; k < commands.size(); ++k) {
      EXPECT_EQ(p.replies[k].Status, ReplyStatus::kOk);
      EXPECT_EQ(p.replies[k].Text, want[k]) << commands[k];
    }
    EXPECT_EQ(p.end, "exit status 0");
  }
  threads.reset();
  EXPECT_TRUE(testsupport::Added(before, testsupport::ThreadIds()).empty());
  EXPECT_EQ(gtpcommand::testing::CountChildren(), 0);
}

// The session's own promises on its loop: one command at a time, and a
// session that may be destroyed from inside its callbacks, after which none
// of its callbacks runs.
class LoopSessionCallbacksTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoopThreads::Start(1, &threads_).ok()); }
  EventLoop* loop() { return threads_->loop(0); }
  std::unique_ptr<LoopThreads> threads_;
};

TEST_F(LoopSessionCallbacksTest, OneCommandAtATime) {
  std::unique_ptr<LoopSession> s;
  auto first = std::make_shared<Slot<Reply>>();
  auto second = std::make_shared<Slot<Reply>>();
  OnLoop(loop(), [&] {
    ASSERT_TRUE(LoopSession::Start(loop(), Line({"nameis=one"}), {}, &s).ok());
    s->Send("name", kPatience, [first](Reply r) { first->Put(std::move(r)); });
    s->Send("version", kPatience, [second](Reply r) { second->Put(std::move(r)); });
  });
  std::optional<Reply> r2 = second->Take();
  ASSERT_TRUE(r2.has_value());
  EXPECT_EQ(r2->Status, ReplyStatus::kWriteFailed);
  EXPECT_EQ(r2->Text, "a command is pending");
  EXPECT_EQ(r2->Command, "version");
  std::optional<Reply> r1 = first->Take();
  ASSERT_TRUE(r1.has_value());
  EXPECT_EQ(r1->Text, "one");
  // End twice: both callbacks, in order, with one description; and once
  // more after it has finished.
  auto seen = std::make_shared<std::vector<std::string>>();  // on the loop thread only
  auto second_end = std::make_shared<Slot<bool>>();
  OnLoop(loop(), [&] {
    s->End([seen](const std::string& d) { seen->push_back("1 " + d); });
    s->End([seen, second_end](const std::string& d) {
      seen->push_back("2 " + d);
      second_end->Put(true);
    });
  });
  ASSERT_TRUE(second_end->Take().has_value());
  auto third_end = std::make_shared<Slot<bool>>();
  OnLoop(loop(), [&] {
    EXPECT_TRUE(s->Ended());
    s->End([seen, third_end](const std::string& d) {
      seen->push_back("3 " + d);
      third_end->Put(true);
    });
  });
  ASSERT_TRUE(third_end->Take().has_value());
  std::vector<std::string> order;
  OnLoop(loop(), [&] {
    order = *seen;
    s.reset();
  });
  EXPECT_EQ(order, (std::vector<std::string>{"1 exit status 0", "2 exit status 0",
                                             "3 exit status 0"}));
}

// A command pending when End begins, or sent while it runs, is answered by
// the engine's end alone (not by its deadline, nor by an answer), before
// End's callback.
TEST_F(LoopSessionCallbacksTest, CommandsOfAnEngineBeingEnded) {
  const SessionOptions options{.quit_grace = 300ms, .term_grace = kPatience};
  // Far shorter than the quit grace, which the engine sits out.
  constexpr std::chrono::milliseconds kDeadline = 50ms;
  struct Case {
    std::string name;
    bool sent_before_end;
  } cases[] = {
      {"pending when End begins", true},
      {"sent while End runs", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LoopSession> s;
    auto order = std::make_shared<std::vector<std::string>>();  // on the loop thread only
    auto ended = std::make_shared<Slot<bool>>();
    OnLoop(loop(), [&] {
      ASSERT_TRUE(LoopSession::Start(loop(), Line({"hang=genmove:1", "hang=quit:1", "linger"}),
                                     options, &s)
                      .ok());
      const auto reply = [order](Reply r) {
        order->push_back(r.Command + ": " + std::to_string(static_cast<int>(r.Status)) + " " +
                         r.Text);
      };
      if (c.sent_before_end) s->Send("genmove b", kDeadline, reply);
      s->End([order, ended](const std::string& d) {
        order->push_back("end: " + d);
        ended->Put(true);
      });
      if (!c.sent_before_end) s->Send("genmove b", kDeadline, reply);
    });
    ASSERT_TRUE(ended->Take().has_value());
    std::vector<std::string> seen;
    OnLoop(loop(), [&] {
      seen = *order;
      s.reset();
    });
    const std::string engine_ended =
        std::to_string(static_cast<int>(ReplyStatus::kEngineEnded));
    EXPECT_EQ(seen, (std::vector<std::string>{"genmove b: " + engine_ended + " signal: terminated",
                                              "end: signal: terminated"}));
  }
}

TEST_F(LoopSessionCallbacksTest, DestroyedFromItsCallbacksOrWithACommandPending) {
  enum When { kInReply, kInEnd, kWhilePending, kWithAReplyPosted };
  for (When when : {kInReply, kInEnd, kWhilePending, kWithAReplyPosted}) {
    SCOPED_TRACE(when);
    std::unique_ptr<LoopSession> s;
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto destroyed = std::make_shared<Slot<bool>>();
    int pidfd = -1;
    OnLoop(loop(), [&] {
      ASSERT_TRUE(LoopSession::Start(loop(), Line({"hang=genmove:1", "linger"}), kQuickEnd, &s)
                      .ok());
      pidfd = PidFd(s->pid());
      switch (when) {
        case kInReply:
          s->Send("name", kPatience, [&s, calls, destroyed](Reply) {
            ++*calls;
            s.reset();
            destroyed->Put(true);
          });
          break;
        case kInEnd:
          s->End([&s, calls, destroyed](const std::string&) {
            ++*calls;
            s.reset();
            destroyed->Put(true);
          });
          break;
        case kWhilePending:
          s->Send("genmove b", {}, [calls](Reply) { ++*calls; });
          break;
        case kWithAReplyPosted:
          // Refused, and Posted: destroyed before it runs.
          s->Send("two\nlines", {}, [calls](Reply) { ++*calls; });
          s.reset();
          destroyed->Put(true);
          break;
      }
    });
    if (when == kWhilePending) {
      OnLoop(loop(), [&] {
        s.reset();
        destroyed->Put(true);
      });
    }
    ASSERT_TRUE(destroyed->Take().has_value());
    // Anything the session had Posted would have run by the time this has.
    OnLoop(loop(), [] {});
    EXPECT_EQ(calls->load(), when == kInReply || when == kInEnd ? 1 : 0);
    ASSERT_GE(pidfd, 0);
    EXPECT_TRUE(Gone(pidfd));
  }
  EXPECT_EQ(gtpcommand::testing::CountChildren(), 0);
}

}  // namespace
}  // namespace botwire
