#include "botwire/gtpsession.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "botwire/gtpanswer.h"
#include "botwire/gtpcommand/tasks.h"
#include "botwire/gtpcommand/test_support.h"
#include "gtest/gtest.h"
#include "testsupport/awaited.h"
#include "testsupport/processes.h"

// The exchange itself (answers, deadlines, the ends of streams and of the
// engine, the bounds, End) is tested on both faces alike, GTPSession and
// LoopSession, in loop_session_test.cc (BothSessionsTest); here are the
// promises of the blocking face alone.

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

TEST_F(GTPSessionTest, OrderlyEndOfACooperativeEngine) {
  auto s = Engine({});
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->Ended());
  EXPECT_EQ(s->End(), "exit status 0");
  EXPECT_TRUE(s->Ended());
  EXPECT_EQ(s->End(), "exit status 0");
  EXPECT_EQ(gtpcommand::testing::CountChildren(), 0);
}

// The sessions of a program share one loop thread: a session starts no
// thread of its own and holds four descriptors for its engine (three pipe
// ends and a pidfd), and the loop with its own three (epoll, eventfd,
// timerfd) goes with the last session.
TEST_F(GTPSessionTest, SessionsShareOneLoopThread) {
  // A sanitizer's runtime starts a thread of its own with the first thread
  // a program makes: one made and joined first keeps it out of the count.
  std::thread([] {}).join();
  const std::set<int> threads_before = testsupport::ThreadIds();
  const std::set<int> fds_before = gtpcommand::testing::OpenFds();
  constexpr size_t kSessions = 3;
  std::vector<std::shared_ptr<GTPSession>> sessions;
  for (size_t i = 0; i < kSessions; ++i) {
    sessions.push_back(Engine({"nameis=" + std::to_string(i)}));
    ASSERT_NE(sessions.back(), nullptr);
  }
  for (size_t i = 0; i < kSessions; ++i) {
    EXPECT_EQ(sessions[i]->Send("name", kPatience).Text, std::to_string(i));
  }
  EXPECT_EQ(testsupport::Added(threads_before, testsupport::ThreadIds()).size(), 1u);
  EXPECT_EQ(testsupport::Added(fds_before, gtpcommand::testing::OpenFds()).size(),
            3 + 4 * kSessions);
  sessions.pop_back();
  EXPECT_EQ(testsupport::Added(fds_before, gtpcommand::testing::OpenFds()).size(),
            3 + 4 * (kSessions - 1));
  sessions.clear();
  EXPECT_TRUE(testsupport::Added(threads_before, testsupport::ThreadIds()).empty());
  EXPECT_EQ(gtpcommand::testing::OpenFds(), fds_before);
  EXPECT_EQ(gtpcommand::testing::CountChildren(), 0);
}

// Lines handed to the session's LinkTarget calls are read as lines of its
// engine, after what has been read so far: a cut is noted to the traffic,
// an answer answers the command waiting, and the end of the output ends
// every later command.
TEST_F(GTPSessionTest, LinesGivenThroughTheLinkTargetCalls) {
  struct Seen {
    std::mutex mu;
    std::vector<std::pair<char, std::string>> lines;
  };
  auto seen = std::make_shared<Seen>();
  auto armed = std::make_shared<testsupport::Awaited<bool>>();
  SessionOptions options = kQuickEnd;
  options.max_line = 100;
  options.traffic = [seen, armed](char stream, std::string_view line) {
    std::lock_guard<std::mutex> lock(seen->mu);
    seen->lines.emplace_back(stream, line);
    if (stream == '>' && line == "1 name") armed->Set(true);
  };
  auto s = Engine({"hang=name:1", "hang=quit:1", "linger"}, options);
  ASSERT_NE(s, nullptr);
  Reply r;
  std::thread caller([&] { r = s->Send("name", kPatience); });
  // The command is armed before its line goes to the traffic.
  armed->Wait("the command's line");
  s->StdErr("given analysis\n");
  s->StdOut("=1 given\n");
  s->LineCut(true);
  s->StdOut("\n");
  caller.join();
  EXPECT_EQ(r.Status, ReplyStatus::kOk);
  EXPECT_EQ(r.Text, "given");
  EXPECT_EQ(r.ErrOut, "given analysis\n");
  s->OutputEnded();
  r = s->Send("version", kPatience);
  EXPECT_EQ(r.Status, ReplyStatus::kOutputEnded);
  EXPECT_EQ(r.Text, "standard output ended");
  s->End();
  std::lock_guard<std::mutex> lock(seen->mu);
  EXPECT_EQ(seen->lines, (std::vector<std::pair<char, std::string>>{
                             {'>', "1 name"},
                             {'!', "given analysis"},
                             {'<', "=1 given"},
                             {'<', "[line cut at 100 bytes]"},
                             {'<', ""},
                             // "version" was not written: no id for it.
                             {'>', "2 quit"}}));
}

}  // namespace
}  // namespace botwire
