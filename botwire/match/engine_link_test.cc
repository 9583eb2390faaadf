// EngineLink: the awaitables over links that answer inside the call and
// links that answer later, and ThreadLink against the test engine: its
// replies, and a StopSoon that never waits for the end it starts.
#include "botwire/match/engine_link.h"

#include <signal.h>

#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "botwire/match/task.h"
#include "gtest/gtest.h"
#include "testsupport/processes.h"

namespace botwire::match {
namespace {

const std::string kEngine = TESTENGINE_PATH;

// A link that answers each command with its own text, inside the call or
// (with `later`) when the test delivers the answers.
class EchoLink : public EngineLink {
 public:
  explicit EchoLink(bool later) : later_(later) {}
  void Send(std::string_view command, std::chrono::milliseconds, ReplyCallback done) override {
    Reply reply;
    reply.Command = std::string(command);
    reply.Text = "echo " + reply.Command;
    answer([done = std::move(done), reply] { done(reply); });
  }
  void End(EndCallback done) override {
    answer([done = std::move(done)] { done("exit status 0"); });
  }
  void StopSoon() override {}
  std::string StderrTail() const override { return ""; }
  double Version() const override { return 0; }
  pid_t pid() const override { return 0; }

  // Runs the answers waiting, in order; false when there were none.
  bool Deliver() {
    if (waiting_.empty()) return false;
    std::function<void()> next = std::move(waiting_.front());
    waiting_.pop_front();
    next();
    return true;
  }

 private:
  void answer(std::function<void()> fn) {
    if (later_) {
      waiting_.push_back(std::move(fn));
    } else {
      fn();
    }
  }
  const bool later_;
  std::deque<std::function<void()>> waiting_;
};

Task<std::vector<std::string>> Converse(EngineLink* link) {
  std::vector<std::string> seen;
  for (const char* word : {"name", "version"}) {
    const std::string command = word;
    Reply reply = co_await AwaitReply(link, command, std::chrono::milliseconds(0));
    seen.push_back(reply.Text);
  }
  std::string exit = co_await AwaitEnd(link);
  seen.push_back(exit);
  co_return seen;
}

Task<Reply> Ask(EngineLink* link, std::string command) {
  Reply reply = co_await AwaitReply(link, command, std::chrono::milliseconds(0));
  co_return reply;
}

TEST(EngineLinkTest, AwaitsTakeAnswersInsideTheCallAndLater) {
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "later" : "inside the call");
    EchoLink link(later);
    std::vector<std::string> seen;
    bool done = false;
    Start(Converse(&link), [&](std::vector<std::string> v) {
      seen = std::move(v);
      done = true;
    });
    int delivered = 0;
    for (;;) {
      const bool done_before = done;
      if (!link.Deliver()) break;
      EXPECT_FALSE(done_before) << "ended before its answers came";
      ++delivered;
    }
    EXPECT_EQ(delivered, later ? 3 : 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(seen, (std::vector<std::string>{"echo name", "echo version", "exit status 0"}));
  }
}

TEST(EngineLinkTest, ThreadLinkAnswersInsideTheCall) {
  std::unique_ptr<EngineLink> link;
  ASSERT_TRUE(
      ThreadLink::Start(kEngine + " nameis=Echo version=2.5", SessionOptions{}, &link).ok());
  const std::vector<std::string> seen = RunToEnd(Converse(link.get()));
  EXPECT_EQ(seen, (std::vector<std::string>{"Echo", "2.5", "exit status 0"}));
  EXPECT_EQ(link->Version(), 2.5);
  EXPECT_FALSE(testsupport::Alive(link->pid()));

  std::unique_ptr<EngineLink> missing;
  const botwire::Error error = ThreadLink::Start("./no-such-engine", SessionOptions{}, &missing);
  EXPECT_EQ(error.text(), "fork/exec ./no-such-engine: no such file or directory");
  EXPECT_EQ(missing, nullptr);
}

TEST(EngineLinkTest, StopSoonReturnsBeforeTheEndItStartsAndEndsTheCommandWaiting) {
  // An engine that never answers genmove, ignores quit and outlives its
  // input: its end takes the whole quit grace, far longer than the test.
  SessionOptions options;
  options.quit_grace = std::chrono::hours(1);
  std::unique_ptr<EngineLink> link;
  ASSERT_TRUE(
      ThreadLink::Start(kEngine + " hang=genmove:1 hang=quit:1 linger", options, &link).ok());
  const pid_t pid = link->pid();
  Reply first = RunToEnd(Ask(link.get(), "name"));
  ASSERT_EQ(first.Status, ReplyStatus::kOk);

  Reply waiting;
  std::thread game([&] {
    link->Send("genmove B", std::chrono::milliseconds(0),
               [&waiting](Reply reply) { waiting = std::move(reply); });
  });
  // The genmove may or may not have been written yet: either way the stop
  // ends it. StopSoon returns while its End still waits out the grace.
  link->StopSoon();
  link->StopSoon();  // a second call starts nothing more
  EXPECT_TRUE(testsupport::Alive(pid));
  ASSERT_EQ(kill(pid, SIGKILL), 0);  // the end the grace would have waited for
  game.join();
  EXPECT_EQ(waiting.Status, ReplyStatus::kEngineEnded) << waiting.Text;
  EXPECT_EQ(waiting.Text, "signal: killed");
  std::string exit;
  link->End([&exit](const std::string& text) { exit = text; });
  EXPECT_EQ(exit, "signal: killed");
}

}  // namespace
}  // namespace botwire::match
