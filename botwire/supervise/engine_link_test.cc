// EngineLink: the awaitables over links that answer inside the call and
// links that answer later; ThreadLink and LoopLink against the test
// engine: their replies, where a game is resumed, and a StopSoon from
// another thread that never waits for the end it starts.
#include "botwire/supervise/engine_link.h"

#include <signal.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "botwire/gtpcommand/event_loop.h"
#include "botwire/supervise/loop_link.h"
#include "botwire/supervise/task.h"
#include "botwire/supervise/work_queue.h"
#include "gtest/gtest.h"
#include "testsupport/awaited.h"
#include "testsupport/processes.h"

namespace botwire::supervise {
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

// Runs `fn` on `loop` and waits for it there.
void OnLoop(gtpcommand::EventLoop* loop, const std::function<void()>& fn) {
  std::mutex mu;
  std::condition_variable cv;
  bool ran = false;
  ASSERT_TRUE(loop->Post([&] {
    fn();
    std::lock_guard<std::mutex> lock(mu);
    ran = true;
    cv.notify_all();
  }));
  std::unique_lock<std::mutex> lock(mu);
  testsupport::AwaitOrAbort(cv, lock, [&] { return ran; }, "a callback posted to the loop");
}

// A task started on a loop; the test's flow waits for its value.
template <typename T>
class OnLoopTask {
 public:
  OnLoopTask(gtpcommand::EventLoop* loop, std::function<Task<T>()> make) {
    OnLoop(loop, [this, make = std::move(make)] {
      Start(make(), [this](T value) {
        std::lock_guard<std::mutex> lock(mu_);
        value_.emplace(std::move(value));
        ended_on_ = std::this_thread::get_id();
        cv_.notify_all();
      });
    });
  }
  T Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    testsupport::AwaitOrAbort(cv_, lock, [this] { return value_.has_value(); }, "the end of a task on the loop");
    return std::move(*value_);
  }
  std::thread::id ended_on() {
    std::lock_guard<std::mutex> lock(mu_);
    return ended_on_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> value_;
  std::thread::id ended_on_;
};

// What a start on a loop came to, and where its `done` ran.
struct LoopStart {
  botwire::Error error;
  std::unique_ptr<EngineLink> link;
  bool inside_the_call = false;
  std::thread::id done_on;
};

// Starts `command` with `maker` on `loop`; Wait gives what it came to.
class StartOnLoop {
 public:
  StartOnLoop(gtpcommand::EventLoop* loop, const LinkMaker& maker, const std::string& command,
              LinkMaker::AroundSpawn around = nullptr) {
    OnLoop(loop, [&] {
      auto calling = std::make_shared<bool>(true);
      maker.start_async(command, SessionOptions{}, std::move(around),
                        [this, calling](botwire::Error error, std::unique_ptr<EngineLink> link) {
                          std::lock_guard<std::mutex> lock(mu_);
                          result_.emplace();
                          result_->error = std::move(error);
                          result_->link = std::move(link);
                          result_->inside_the_call = *calling;
                          result_->done_on = std::this_thread::get_id();
                          cv_.notify_all();
                        });
      *calling = false;
    });
  }
  LoopStart Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    testsupport::AwaitOrAbort(cv_, lock, [this] { return result_.has_value(); }, "the end of an engine's start");
    return std::move(*result_);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<LoopStart> result_;
};

std::thread::id ThreadOf(gtpcommand::EventLoop* loop) {
  std::thread::id id;
  OnLoop(loop, [&] { id = std::this_thread::get_id(); });
  return id;
}

TEST(LoopLinkTest, AGameOnALoopIsResumedThereByEveryReply) {
  std::unique_ptr<gtpcommand::LoopThreads> loops;
  ASSERT_TRUE(gtpcommand::LoopThreads::Start(1, &loops).ok());
  std::unique_ptr<WorkQueue> spawner;
  ASSERT_TRUE(WorkQueue::Start(&spawner).ok());
  gtpcommand::EventLoop* loop = loops->loop(0);
  const LinkMaker maker = LoopLinks(loop, spawner.get());
  const std::thread::id loop_thread = ThreadOf(loop);
  LoopStart started = StartOnLoop(loop, maker, kEngine + " nameis=Echo version=2.5").Wait();
  ASSERT_TRUE(started.error.ok()) << started.error.text();
  EXPECT_FALSE(started.inside_the_call);
  EXPECT_EQ(started.done_on, loop_thread);
  std::unique_ptr<EngineLink> link = std::move(started.link);
  OnLoopTask<std::vector<std::string>> talk(loop, [&] { return Converse(link.get()); });
  EXPECT_EQ(talk.Wait(), (std::vector<std::string>{"Echo", "2.5", "exit status 0"}));
  EXPECT_EQ(talk.ended_on(), loop_thread);
  OnLoop(loop, [&] { link.reset(); });

  // Failures of the start reach the game's flow the same way, with
  // nothing started.
  const auto refuse = [](const LinkMaker::SpawnFn&) { return botwire::Error::Failure("refused"); };
  const struct {
    std::string command;
    LinkMaker::AroundSpawn around;
    std::string error;
  } failures[] = {
      {"./no-such-engine", nullptr, "fork/exec ./no-such-engine: no such file or directory"},
      {"", nullptr, "exec: no command"},
      {kEngine, refuse, "refused"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.command);
    LoopStart missing = StartOnLoop(loop, maker, failure.command, failure.around).Wait();
    EXPECT_EQ(missing.error.text(), failure.error);
    EXPECT_EQ(missing.link, nullptr);
    EXPECT_FALSE(missing.inside_the_call);
    EXPECT_EQ(missing.done_on, loop_thread);
  }
  EXPECT_TRUE(testsupport::Children(/*with_zombies=*/true).empty());
}

TEST(LoopLinkTest, AnEngineStartsOffItsLoopWhileTheLoopServesTheOthers) {
  std::unique_ptr<gtpcommand::LoopThreads> loops;
  ASSERT_TRUE(gtpcommand::LoopThreads::Start(1, &loops).ok());
  std::unique_ptr<WorkQueue> spawner;
  ASSERT_TRUE(WorkQueue::Start(&spawner).ok());
  gtpcommand::EventLoop* loop = loops->loop(0);
  const LinkMaker maker = LoopLinks(loop, spawner.get());
  const std::thread::id loop_thread = ThreadOf(loop);
  LoopStart first = StartOnLoop(loop, maker, kEngine + " nameis=First").Wait();
  ASSERT_TRUE(first.error.ok()) << first.error.text();

  // The second engine's start is held, where the process is started, until
  // the first engine has answered a command on the loop. Were the start
  // made on the loop, that answer could not come, and the hold gives up.
  std::mutex mu;
  std::condition_variable cv;
  bool served = false;
  std::thread::id spawned_on;
  const LinkMaker::AroundSpawn held = [&](const LinkMaker::SpawnFn& spawn) {
    {
      std::unique_lock<std::mutex> lock(mu);
      spawned_on = std::this_thread::get_id();
      if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return served; })) {
        return botwire::Error::Failure("the loop served nothing while an engine started");
      }
    }
    pid_t pid = 0;
    return spawn(&pid);
  };
  StartOnLoop second(loop, maker, kEngine + " nameis=Second", held);
  OnLoopTask<Reply> asked(loop, [&] { return Ask(first.link.get(), "name"); });
  const Reply answer = asked.Wait();
  EXPECT_EQ(answer.Text, "First");
  {
    std::lock_guard<std::mutex> lock(mu);
    served = true;
  }
  cv.notify_all();
  LoopStart started = second.Wait();
  ASSERT_TRUE(started.error.ok()) << started.error.text();
  EXPECT_NE(spawned_on, loop_thread);
  EXPECT_EQ(started.done_on, loop_thread);
  OnLoopTask<Reply> named(loop, [&] { return Ask(started.link.get(), "name"); });
  EXPECT_EQ(named.Wait().Text, "Second");
  OnLoop(loop, [&] {
    first.link.reset();
    started.link.reset();
  });
  EXPECT_TRUE(testsupport::Children(/*with_zombies=*/true).empty());
}

TEST(LoopLinkTest, StopSoonFromAnotherThreadEndsTheCommandWaitingAndOutlivesItsLink) {
  std::unique_ptr<gtpcommand::LoopThreads> loops;
  ASSERT_TRUE(gtpcommand::LoopThreads::Start(1, &loops).ok());
  std::unique_ptr<WorkQueue> spawner;
  ASSERT_TRUE(WorkQueue::Start(&spawner).ok());
  gtpcommand::EventLoop* loop = loops->loop(0);
  const LinkMaker maker = LoopLinks(loop, spawner.get());
  std::unique_ptr<EngineLink> link =
      StartOnLoop(loop, maker, kEngine + " hang=genmove:1").Wait().link;
  ASSERT_NE(link, nullptr);
  OnLoopTask<Reply> waiting(loop, [&] { return Ask(link.get(), "genmove B"); });
  link->StopSoon();  // from the test's thread
  const Reply reply = waiting.Wait();
  EXPECT_EQ(reply.Status, ReplyStatus::kEngineEnded) << reply.Text;
  EXPECT_EQ(reply.Text, "exit status 0");  // it took the quit of the stop

  // A stop whose End comes to the loop after the link has gone does
  // nothing.
  link = StartOnLoop(loop, maker, kEngine).Wait().link;
  ASSERT_NE(link, nullptr);
  OnLoop(loop, [&] {
    link->StopSoon();
    link.reset();
  });
  OnLoop(loop, [] {});  // the Posted End has run by now
}

}  // namespace
}  // namespace botwire::supervise
