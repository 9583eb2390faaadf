// Task<T>: lazy start, values through chains of awaits, resumption from a
// later callback, and a long chain of awaits that end at once on one
// stack that does not grow.
#include "botwire/supervise/task.h"

#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace botwire::supervise {
namespace {

// Callbacks to run later, as an event loop would.
using Queue = std::deque<std::function<void()>>;

// An await whose callback runs inside the call (`queue` null) or later,
// from `queue`: the two ways a link answers.
class Answer {
 public:
  Answer(Queue* queue, int value) : queue_(queue), value_(value) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> awaiting) {
    if (queue_ == nullptr) return false;  // answered inside the call
    queue_->push_back([awaiting] { awaiting.resume(); });
    return true;
  }
  int await_resume() const { return value_; }

 private:
  Queue* const queue_;
  const int value_;
};

Task<int> Twice(Queue* queue, int value, std::vector<std::string>* log) {
  log->push_back("twice " + std::to_string(value));
  const int got = co_await Answer(queue, value);
  co_return 2 * got;
}

Task<void> Note(std::vector<std::string>* log, std::string text) {
  log->push_back(std::move(text));
  co_return;
}

Task<std::string> Chain(Queue* queue, std::vector<std::string>* log) {
  const int a = co_await Twice(queue, 1, log);
  co_await Note(log, "between");
  const int b = co_await Twice(queue, a, log);
  co_return std::to_string(a) + "," + std::to_string(b);
}

TEST(TaskTest, RunsOnlyWhenAwaitedAndHandsBackItsValue) {
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "answers come later" : "answers come inside the call");
    Queue queue;
    std::vector<std::string> log;
    Task<std::string> task = Chain(later ? &queue : nullptr, &log);
    EXPECT_TRUE(log.empty()) << "a task starts only when awaited";
    std::vector<std::string> done;
    Start(std::move(task), [&](std::string value) { done.push_back(std::move(value)); });
    size_t rounds = 0;
    while (!queue.empty()) {
      EXPECT_TRUE(done.empty()) << "ended before its answers came";
      std::function<void()> next = std::move(queue.front());
      queue.pop_front();
      next();
      ++rounds;
    }
    EXPECT_EQ(rounds, later ? 2u : 0u);
    EXPECT_EQ(done, std::vector<std::string>{"2,4"});
    EXPECT_EQ(log, (std::vector<std::string>{"twice 1", "between", "twice 2"}));
  }
}

Task<void> Ends(Queue* queue, int value, std::vector<std::string>* log) {
  log->push_back("start " + std::to_string(value));
  const int got = co_await Answer(queue, value);
  log->push_back("end " + std::to_string(got));
}

Task<void> AllOfThem(Queue* queue, std::vector<std::string>* log) {
  std::vector<Task<void>> tasks;
  for (int i = 1; i <= 3; ++i) tasks.push_back(Ends(queue, i, log));
  WhenAll all(std::move(tasks));
  co_await all;
  log->push_back("all ended");
}

// WhenAll starts every task before any has ended when they wait (so their
// waits overlap), goes on only after the last, and with answers inside
// the call runs them one after another without suspending.
TEST(TaskTest, WhenAllGoesOnAfterTheLastTask) {
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "answers come later" : "answers come inside the call");
    Queue queue;
    std::vector<std::string> log;
    bool done = false;
    Start(AllOfThem(later ? &queue : nullptr, &log), [&done] { done = true; });
    EXPECT_EQ(done, !later);
    if (later) {
      EXPECT_EQ(log, (std::vector<std::string>{"start 1", "start 2", "start 3"}));
      // The answers in another order than the starts.
      std::function<void()> first = std::move(queue.front());
      queue.pop_front();
      std::function<void()> last = std::move(queue.back());
      queue.pop_back();
      last();
      first();
      EXPECT_FALSE(done);
      queue.front()();
      EXPECT_TRUE(done);
      EXPECT_EQ(log, (std::vector<std::string>{"start 1", "start 2", "start 3", "end 3",
                                               "end 1", "end 2", "all ended"}));
    } else {
      EXPECT_EQ(log, (std::vector<std::string>{"start 1", "end 1", "start 2", "end 2",
                                               "start 3", "end 3", "all ended"}));
    }
  }
}

TEST(TaskTest, ATaskDestroyedUnstartedNeverRuns) {
  std::vector<std::string> log;
  { Task<void> task = Note(&log, "ran"); }
  Task<void> moved = Note(&log, "moved");
  Task<void> target = std::move(moved);
  target = Note(&log, "replaced");  // the first frame is freed unrun
  RunToEnd(std::move(target));
  EXPECT_EQ(log, std::vector<std::string>{"replaced"});
}

// The stack pointer where a task's body calls this.
[[gnu::noinline]] uintptr_t StackHere() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

Task<uintptr_t> Step(int i) {
  const int answered = co_await Answer(nullptr, i);
  co_return answered >= 0 ? StackHere() : 0;
}

Task<std::vector<uintptr_t>> LongGame(int moves) {
  std::vector<uintptr_t> stacks;
  for (int i = 0; i < moves; ++i) {
    const uintptr_t at = co_await Step(i);
    if (i == 0 || i == moves - 1) stacks.push_back(at);
  }
  co_return stacks;
}

TEST(TaskTest, AwaitsThatEndAtOnceDoNotGrowTheStack) {
  // Far more awaits than a stack could hold frames for, were each await a
  // nested call.
  const std::vector<uintptr_t> stacks = RunToEnd(LongGame(1'000'000));
  ASSERT_EQ(stacks.size(), 2u);
  EXPECT_EQ(stacks[0], stacks[1]);
}

}  // namespace
}  // namespace botwire::supervise
