#include "botwire/gtpsession.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "botwire/gtpanswer.h"
#include "botwire/gtpcommand/tasks.h"
#include "botwire/gtpcommand/test_support.h"
#include "gtest/gtest.h"

namespace botwire {
namespace {

using namespace std::chrono_literals;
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

std::shared_ptr<GTPSession> Start(const std::string& command_line,
                                  const SessionOptions& options = {}) {
  std::shared_ptr<GTPSession> s;
  botwire::Error err = NewGTPSession(command_line, options, &s);
  EXPECT_TRUE(err.ok()) << err.text();
  return s;
}

std::shared_ptr<GTPSession> Engine(const std::vector<std::string>& args,
                                   const SessionOptions& options = {}) {
  return Start(Line(args), options);
}

// Whether the process behind `pidfd` ends within kPatience. Closes it.
bool Gone(int pidfd) {
  const bool ended = gtpcommand::testing::Ended(pidfd);
  close(pidfd);
  return ended;
}

// The children of process `pid`, from /proc.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::string list = ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                              "/children");
  std::vector<pid_t> children;
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find(' ', i);
    if (end == std::string::npos) end = list.size();
    if (end > i) children.push_back(std::stoi(list.substr(i, end - i)));
    i = end + 1;
  }
  return children;
}

// A shell script in `dir` that runs the test engine with `args` after the
// lines of `prelude`, without exec: the engine is the script's child.
std::string Script(const TempDir& dir, const std::string& prelude,
                   const std::vector<std::string>& args) {
  std::string path = dir.File("engine.sh");
  WriteFile(path, "#!/bin/sh\n" + prelude + Line(args) + "\n", /*executable=*/true);
  return path;
}

class GTPSessionTest : public ::testing::Test {
 protected:
  void TearDown() override { gtpcommand::WaitLiveTasks(1); }
};

TEST(AnswerHeaderTest, Lines) {
  constexpr AnswerLine kNone = AnswerLine::kNone, kAnswer = AnswerLine::kAnswer,
                       kBad = AnswerLine::kUnreadable;
  struct Case {
    std::string line;
    AnswerLine kind;
    bool success = false;
    bool has_id = false;
    int64_t id = -1;
    std::string text = "";
  } cases[] = {
      {"=1 Q16", kAnswer, true, true, 1, "Q16"},
      {"?12 illegal move", kAnswer, false, true, 12, "illegal move"},
      {"=3", kAnswer, true, true, 3, ""},
      {"= Q16", kAnswer, true, false, -1, "Q16"},
      {"=", kAnswer, true, false, -1, ""},
      {"=7 \t two  words ", kAnswer, true, true, 7, "two  words "},
      {"=9223372036854775807 x", kAnswer, true, true, INT64_MAX, "x"},
      {"=9223372036854775808 x", kBad},
      {"=Q16", kBad},
      {"=5x", kBad},
      {"??", kBad},
      {"=-1 x", kBad},
      {" = Q16", kNone},
      {"thinking =1", kNone},
      {"", kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    AnswerHeader h;
    ASSERT_EQ(ParseAnswerHeader(c.line, &h), c.kind);
    if (c.kind != kAnswer) continue;
    EXPECT_EQ(h.Success, c.success);
    EXPECT_EQ(h.HasId, c.has_id);
    EXPECT_EQ(h.Id, c.id);
    EXPECT_EQ(h.Text, c.text);
  }
}

TEST(FormatDurationTest, Deadlines) {
  EXPECT_EQ(FormatDuration(100ms), "100ms");
  EXPECT_EQ(FormatDuration(0ms), "0ms");
  EXPECT_EQ(FormatDuration(1000ms), "1s");
  EXPECT_EQ(FormatDuration(1500ms), "1.5s");
  EXPECT_EQ(FormatDuration(90250ms), "90.25s");
  EXPECT_EQ(FormatDuration(-5ms), "-5ms");
  EXPECT_EQ(FormatDuration(std::chrono::milliseconds::min()), "-9223372036854775.808s");
}

// What the engine writes for the session's first command (id 1), and what
// the session makes of it.
TEST_F(GTPSessionTest, AnswersAreMatchedById) {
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
      // Cut off by the end of the engine: no answer.
      {"=1 Q16\n", ReplyStatus::kEngineEnded, "exit status 0", "exitafter=x:1:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto s = Engine({"raw:x=" + Enc(c.bytes), c.also});
    ASSERT_NE(s, nullptr);
    Reply r = s->Send("x");
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Text, c.text);
    EXPECT_EQ(r.Command, "x");
    s->End();
  }
}

TEST_F(GTPSessionTest, CommandsOfAnEngineThatEchoesIds) {
  auto s = Engine({"nameis=" + Enc("Test Engine"), "multiline:showboard=3", "fail=komi",
                   "answer:final_score=" + Enc("B+3.5"),
                   "illegal=D4", "moves=Q16,resign", "analysis=v17", "lines=2"});
  ASSERT_NE(s, nullptr);
  struct Case {
    std::string command;
    ReplyStatus status;
    std::string text;
  } cases[] = {
      {"name", ReplyStatus::kOk, "Test Engine"},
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
    Reply r = s->Send(c.command, kPatience);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Text, c.text);
    EXPECT_EQ(r.Command, c.command);
    // Only genmove writes analysis, and its lines stay with its own answer.
    EXPECT_EQ(r.ErrOut.empty(), c.command.rfind("genmove", 0) != 0) << r.ErrOut;
  }
  EXPECT_EQ(s->Version(), 0.17);
  EXPECT_EQ(s->End(), "exit status 0");
}

// A command that is never answered times out, and the session goes on.
TEST_F(GTPSessionTest, DeadlineOfACommandNeverAnswered) {
  auto s = Engine({"hang=genmove:1", "analysis=v17", "lines=1"});
  ASSERT_NE(s, nullptr);
  Reply r = s->Send("genmove b", 100ms);
  EXPECT_EQ(r.Status, ReplyStatus::kTimeout);
  EXPECT_EQ(r.Text, "timeout after 100ms");
  r = s->Send("genmove b", kPatience);
  EXPECT_EQ(r.Status, ReplyStatus::kOk);
  EXPECT_EQ(r.Text, "Q16");
}

// The answer of a timed-out command arrives while the next one waits: it
// is dropped, with or without ids.
TEST_F(GTPSessionTest, LateAnswerIsNeverTakenForTheNext) {
  for (std::string ids : {"", "noid"}) {
    SCOPED_TRACE(ids);
    auto s = Engine({"late=genmove:1", "analysis=none", "nameis=next", ids});
    ASSERT_NE(s, nullptr);
    Reply r = s->Send("genmove b", 100ms);
    EXPECT_EQ(r.Status, ReplyStatus::kTimeout);
    r = s->Send("name", kPatience);
    EXPECT_EQ(r.Status, ReplyStatus::kOk);
    EXPECT_EQ(r.Text, "next");
    r = s->Send("genmove b", kPatience);
    EXPECT_EQ(r.Text, "Q16");
  }
}

TEST_F(GTPSessionTest, EngineEndsWhileACommandIsPending) {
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

// End from another thread ends a command that waits without a deadline.
TEST_F(GTPSessionTest, EndReleasesAWaitingSend) {
  auto s = Engine({"hang=genmove:1", "linger", "hang=quit:1"}, kQuickEnd);
  ASSERT_NE(s, nullptr);
  Reply r = s->Send("name", kPatience);  // the engine runs
  ASSERT_EQ(r.Status, ReplyStatus::kOk);
  std::thread caller([&] { r = s->Send("genmove b"); });
  EXPECT_EQ(s->End(), "signal: terminated");
  caller.join();
  EXPECT_EQ(r.Status, ReplyStatus::kEngineEnded);
  EXPECT_EQ(r.Text, "signal: terminated");
}

// Engines whose standard output ends, or that answer what cannot be read:
// the command waiting then ends at once, long before its deadline, and so
// does every later one.
TEST_F(GTPSessionTest, EveryWaitEndsWhenNoAnswerCanCome) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    ReplyStatus status;
    std::string text;
  } cases[] = {
      // The engine closes its output at once, or while "name" waits.
      {"closed at start", {"closeout=start:0"}, ReplyStatus::kOutputEnded,
       "standard output ended"},
      {"closed during the wait", {"closeout=name:1"}, ReplyStatus::kOutputEnded,
       "standard output ended"},
      {"unreadable answer", {"raw:name=" + Enc("=5x tester\n\n")}, ReplyStatus::kBadAnswer,
       "unreadable answer \"=5x tester\""},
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
    Reply r = s->Send("name", kPatience);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Text, c.text);
    if (c.status == ReplyStatus::kOutputEnded) {
      // Later commands end the same way.
      r = s->Send("version", kPatience);
      EXPECT_EQ(r.Status, ReplyStatus::kOutputEnded);
    }
    EXPECT_FALSE(s->Ended());
    s->End();
    // The engine has read all it was sent by the time it has ended: the
    // commands after the end of its output were never written.
    EXPECT_EQ(ReadFile(log).find("version"), std::string::npos) << ReadFile(log);
  }
}

// The link finishes a line that a deadline cut part-way before the next
// one, so the engine reads whole commands; a timed-out write leaves the
// session usable for an engine that reads again.
TEST_F(GTPSessionTest, WritesEndAtTheDeadline) {
  // Far more than a pipe holds.
  const std::string big = "x" + std::string(4 << 20, 'y');
  auto s = Engine({"deaf=start:0"}, kEndsOnTerm);
  ASSERT_NE(s, nullptr);
  Reply r = s->Send(big, 200ms);
  EXPECT_EQ(r.Status, ReplyStatus::kTimeout);
  EXPECT_EQ(r.Text, "timeout after 200ms");
  // Still nothing read: the rest of the first line holds this one up.
  r = s->Send("name", 100ms);
  EXPECT_EQ(r.Status, ReplyStatus::kTimeout);
  EXPECT_EQ(s->End(), "signal: terminated");
}

// Reads lines from `fd` (non-blocking) until one holds `word`; false when
// nothing comes for kPatience.
bool AwaitLine(int fd, std::string_view word) {
  std::string text;
  char buf[256];
  while (text.find(word) == std::string::npos) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0) {
      return false;
    }
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// An engine whose input pipe is full and that never reads, with a command
// written from another thread without a deadline: End neither waits behind
// that write nor behind its lock, and the write returns as the engine ends.
TEST_F(GTPSessionTest, EndNeverWaitsBehindAWrite) {
  struct Case {
    std::string name;
    std::string prelude;
    SessionOptions options;
    std::string description;
  } cases[] = {
      {"ends on TERM", "exec ", kEndsOnTerm, "signal: terminated"},
      {"ignores TERM", "trap '' TERM\nexec ", kQuickEnd, "signal: killed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    auto s = Start(Script(dir, c.prelude, {"fillin=" + fifo}), c.options);
    ASSERT_NE(s, nullptr);
    const bool filled = AwaitLine(reader, "filled");
    close(reader);
    ASSERT_TRUE(filled);
    Reply r;
    std::thread caller([&] { r = s->Send("name"); });
    EXPECT_EQ(s->End(), c.description);
    caller.join();
    EXPECT_EQ(r.Status, ReplyStatus::kEngineEnded);
    EXPECT_EQ(r.Text, c.description);
  }
}

// What the session keeps of long lines and floods: lines cut at max_line,
// standard error cut at err_keep_bytes, the last 10 lines in the tail, and
// every line (cut) seen by the traffic callback.
TEST_F(GTPSessionTest, BoundedLinesAndStandardError) {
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
  } cases[] = {
      {"a long answer line",
       {"hugeout:name=" + std::to_string(64 << 20)},
       10,
       0,
       "xxxxxxx",
       "",
       "",
       {{'>', "1 name"}, {'<', "=1 xxxxxxx"}, {'<', "[line cut at 10 bytes]"}, {'<', ""}}},
      {"a long standard-error line",
       {"hugeerr:name=" + std::to_string(64 << 20), "flood:version=1"},
       16,
       0,
       "",
       std::string(16, 'e') + "\n",
       std::string(16, 'e') + "\nflood 1\n",
       {}},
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
    ASSERT_EQ(s->Send("version", kPatience).Status, ReplyStatus::kOk);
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

TEST_F(GTPSessionTest, OrderlyEndOfACooperativeEngine) {
  auto s = Engine({});
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->Ended());
  EXPECT_EQ(s->End(), "exit status 0");
  EXPECT_TRUE(s->Ended());
  EXPECT_EQ(s->End(), "exit status 0");
  EXPECT_EQ(gtpcommand::testing::CountChildren(), 0);
}

// Scripts that run the engine as their child. End reaches the whole group:
// nothing is left behind, whatever the script and its engine ignore.
TEST_F(GTPSessionTest, OrderlyEndLeavesNoProcessBehind) {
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
    std::vector<pid_t> children = ChildrenOf(s->pid());
    ASSERT_EQ(children.size(), 1u);
    int script = PidFd(s->pid());
    int engine = PidFd(children[0]);
    ASSERT_GE(script, 0);
    ASSERT_GE(engine, 0);
    std::string description = s->End();
    if (!c.description.empty()) {
      EXPECT_EQ(description, c.description);
    }
    EXPECT_TRUE(s->Ended());
    EXPECT_TRUE(Gone(script));
    EXPECT_TRUE(Gone(engine));
    EXPECT_EQ(gtpcommand::testing::CountChildren(), 0);
  }
}

TEST_F(GTPSessionTest, EngineThatCannotStart) {
  std::shared_ptr<GTPSession> s;
  botwire::Error err = NewGTPSession("   ", {}, &s);
  EXPECT_EQ(err.text(), "exec: no command");
  EXPECT_EQ(s, nullptr);
  err = NewGTPSession("./no-such-engine.sh x", {}, &s);
  EXPECT_EQ(err.text(), "fork/exec ./no-such-engine.sh: no such file or directory");
  EXPECT_EQ(s, nullptr);
}

}  // namespace
}  // namespace botwire
