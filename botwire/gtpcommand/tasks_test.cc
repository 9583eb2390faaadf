/*
 * Checks that a task counts as live from StartTask until its body has ended and been destroyed,
 * with WaitLiveTasks as the barrier.
 */
#include "botwire/gtpcommand/tasks.h"

#include <condition_variable>
#include <mutex>

#include "gtest/gtest.h"

namespace botwire::gtpcommand {
namespace {

TEST(TasksTest, CountsEachTaskUntilItsBodyEnds) {
  // The count rests at 1, not 0, with no task started, hence 1 + 8 = 9 below.
  ASSERT_EQ(LiveTasks(), 1);
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  constexpr int kTasks = 8;
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(StartTask([&] {
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return release; });
    }));
  }
  // Counted from the start, before any of the threads has run.
  EXPECT_EQ(LiveTasks(), 1 + kTasks);
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  WaitLiveTasks(1);
  EXPECT_EQ(LiveTasks(), 1);
}

TEST(TasksTest, BodyIsReleasedBeforeTheCountDrops) {
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  // The lambda takes the only strong reference, so watch expires only once the body is destroyed.
  ASSERT_TRUE(StartTask([held = std::move(held)] {}));
  WaitLiveTasks(1);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace botwire::gtpcommand
