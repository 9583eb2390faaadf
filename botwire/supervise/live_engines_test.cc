// LiveEngines against the test engine: a stop reaches every engine at
// once without waiting for their ends, and the end of an engine's orphans
// runs on the helper thread, its completion through the caller's executor.
#include "botwire/supervise/live_engines.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "botwire/gtpcommand/event_loop.h"
#include "botwire/supervise/loop_link.h"
#include "botwire/supervise/orphans.h"
#include "botwire/supervise/work_queue.h"
#include "gtest/gtest.h"
#include "testsupport/awaited.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace botwire::supervise {
namespace {

const std::string kEngine = TESTENGINE_PATH;

// Callbacks posted from any thread, run by the test's flow: a loop's Post.
class Posted {
 public:
  LiveEngines::Executor Executor() {
    return [this](std::function<void()> fn) {
      std::lock_guard<std::mutex> lock(mu_);
      posted_from_.push_back(std::this_thread::get_id());
      queue_.push_back(std::move(fn));
      cv_.notify_all();
    };
  }
  // Waits for the next callback and runs it here.
  void RunOne() {
    std::unique_lock<std::mutex> lock(mu_);
    testsupport::AwaitOrAbort(cv_, lock, [this] { return !queue_.empty(); }, "a posted callback");
    std::function<void()> fn = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    fn();
  }
  std::vector<std::thread::id> posted_from() {
    std::lock_guard<std::mutex> lock(mu_);
    return posted_from_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread::id> posted_from_;
};

class LiveEnginesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(BecomeChildSubreaper().ok()); }
  void TearDown() override {
    for (pid_t pid : testsupport::Children(/*with_zombies=*/true)) kill(pid, SIGKILL);
    for (pid_t pid : testsupport::Children(/*with_zombies=*/true)) waitpid(pid, nullptr, 0);
  }
  testsupport::TempDir dir_{"live-engines"};
};

TEST_F(LiveEnginesTest, StopAllEndsEveryEngineWithoutWaitingForTheirEnds) {
  // Engines that never answer genmove, ignore quit and outlive their
  // input: an orderly end would wait out the whole quit grace.
  SessionOptions options;
  options.quit_grace = std::chrono::hours(1);
  LiveEngines live;
  struct Running {
    std::unique_ptr<EngineLink> link;
    LiveEngines::Id id = 0;
    Reply reply;
  };
  std::vector<Running> engines(2);
  for (Running& e : engines) {
    ASSERT_TRUE(live.Start(kEngine + " hang=genmove:1 hang=quit:1 linger", options, ThreadLinks(),
                           &e.link, &e.id)
                    .ok());
  }
  std::vector<std::thread> games;
  for (Running& e : engines) {
    games.emplace_back([&e] {
      e.link->Send("genmove B", std::chrono::milliseconds(0),
                   [&e](Reply reply) { e.reply = std::move(reply); });
    });
  }
  live.StopAll();
  EXPECT_TRUE(live.Stopping());
  for (Running& e : engines) {
    EXPECT_TRUE(testsupport::Alive(e.link->pid())) << "StopAll waited for an end";
    kill(e.link->pid(), SIGKILL);
  }
  for (std::thread& game : games) game.join();
  for (Running& e : engines) {
    EXPECT_EQ(e.reply.Status, ReplyStatus::kEngineEnded) << e.reply.Text;
    e.link->End([](const std::string&) {});
    live.Remove(e.id);
  }
  std::unique_ptr<EngineLink> late;
  LiveEngines::Id id = 0;
  const botwire::Error refused = live.Start(kEngine, options, ThreadLinks(), &late, &id);
  EXPECT_EQ(refused.text(), "the match is stopping");
  EXPECT_EQ(late, nullptr);
}

using testsupport::Awaited;

TEST_F(LiveEnginesTest, AStopWhileAnEngineStartsOnALoopEndsItThroughItsGame) {
  std::unique_ptr<gtpcommand::LoopThreads> loops;
  ASSERT_TRUE(gtpcommand::LoopThreads::Start(1, &loops).ok());
  std::unique_ptr<WorkQueue> spawner;
  ASSERT_TRUE(WorkQueue::Start(&spawner).ok());
  gtpcommand::EventLoop* loop = loops->loop(0);
  const LinkMaker maker = LoopLinks(loop, spawner.get());
  LiveEngines live;

  // The game starts its engine, then the loop is held (as by another game's
  // work) while the process starts: its link waits for the loop.
  Awaited<LiveEngines::Started> started;
  Awaited<bool> held, release;
  ASSERT_TRUE(loop->Post([&] {
    live.Start(kEngine, SessionOptions{}, maker,
               [&](LiveEngines::Started s) { started.Set(std::move(s)); });
  }));
  ASSERT_TRUE(loop->Post([&] {
    held.Set(true);
    release.Wait();
  }));
  held.Wait();
  // The spawner takes its work in order: once this has run, the engine's
  // process has started and is noted.
  Awaited<bool> spawned;
  spawner->Push([&] { spawned.Set(true); });
  spawned.Wait();
  live.StopAll();
  release.Set(true);

  // The engine is linked all the same, and asked to end: its game's next
  // command finds it ending, and its game ends it as any other.
  LiveEngines::Started s = started.Wait();
  ASSERT_TRUE(s.error.ok()) << s.error.text();
  ASSERT_NE(s.link, nullptr);
  const pid_t pid = s.link->pid();
  Awaited<Reply> reply;
  Awaited<std::string> exit;
  Awaited<bool> removed;
  ASSERT_TRUE(loop->Post([&] {
    s.link->Send("name", std::chrono::milliseconds(0), [&](Reply r) {
      reply.Set(std::move(r));
      s.link->End([&](const std::string& e) {
        exit.Set(e);
        live.RemoveLater(s.id, maker.post, [&](std::chrono::nanoseconds) {
          s.link.reset();
          removed.Set(true);
        });
      });
    });
  }));
  const Reply r = reply.Wait();
  EXPECT_EQ(r.Status, ReplyStatus::kEngineEnded) << r.Text;
  EXPECT_EQ(exit.Wait(), "exit status 0");  // it took the quit of the stop
  removed.Wait();
  EXPECT_FALSE(testsupport::Alive(pid));

  // A start once the match is stopping starts nothing.
  Awaited<LiveEngines::Started> late;
  ASSERT_TRUE(loop->Post([&] {
    live.Start(kEngine, SessionOptions{}, maker,
               [&](LiveEngines::Started s) { late.Set(std::move(s)); });
  }));
  const LiveEngines::Started refused = late.Wait();
  EXPECT_EQ(refused.error.text(), "the match is stopping");
  EXPECT_EQ(refused.link, nullptr);
  EXPECT_TRUE(testsupport::Children(/*with_zombies=*/true).empty());
}

TEST_F(LiveEnginesTest, RemoveLaterEndsTheOrphansOnTheHelperAndPostsTheCompletion) {
  // The engine leaves a daemon that ignores SIGTERM: its end waits out the
  // grace, then takes SIGKILL.
  const std::string spawned = dir_.path() + "/spawned";
  SessionOptions options;
  options.term_grace = std::chrono::milliseconds(300);
  LiveEngines live;
  std::unique_ptr<EngineLink> link;
  LiveEngines::Id id = 0;
  ASSERT_TRUE(live.Start(kEngine + " spawn=daemon:60:ignoreterm:spin spawnlog=" + spawned, options,
                         ThreadLinks(), &link, &id)
                  .ok());
  // The engine answers once its start-up, the daemon's included, is done.
  link->Send("name", std::chrono::milliseconds(0), [](Reply) {});
  const std::string text = testsupport::ReadFile(spawned);
  ASSERT_FALSE(text.empty());
  const pid_t orphan = std::stoi(text);
  std::string exit;
  link->End([&exit](const std::string& e) { exit = e; });
  EXPECT_EQ(exit, "exit status 0");

  Posted posted;
  bool done = false;
  std::chrono::nanoseconds cpu{0};
  live.RemoveLater(id, posted.Executor(), [&](std::chrono::nanoseconds c) {
    cpu = c;
    done = true;
  });
  EXPECT_TRUE(testsupport::Alive(orphan)) << "RemoveLater waited for the grace";
  EXPECT_FALSE(done);
  posted.RunOne();
  EXPECT_TRUE(done);
  EXPECT_FALSE(testsupport::Alive(orphan));
  // The orphan spun 300 ms before it was in place: its time is the engine's.
  EXPECT_GE(cpu, std::chrono::milliseconds(250));
  const std::vector<std::thread::id> from = posted.posted_from();
  ASSERT_EQ(from.size(), 1u);
  EXPECT_NE(from[0], std::this_thread::get_id());

  // An id removed already completes at once, with nothing ended.
  live.RemoveLater(id, posted.Executor(), [&](std::chrono::nanoseconds c) { cpu = c; });
  posted.RunOne();
  EXPECT_EQ(cpu, std::chrono::nanoseconds(0));
}

}  // namespace
}  // namespace botwire::supervise
