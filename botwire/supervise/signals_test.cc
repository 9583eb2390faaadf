#include "botwire/supervise/signals.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "gtest/gtest.h"

namespace botwire::supervise {
namespace {

TEST(SignalWatcherTest, TheFirstSignalIsToldOnceAndTheProgramLives) {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<int> told;
  std::unique_ptr<SignalWatcher> watcher;
  ASSERT_TRUE(SignalWatcher::New(
                  [&](int sig) {
                    std::lock_guard<std::mutex> lock(mu);
                    told.push_back(sig);
                    cv.notify_all();
                  },
                  &watcher)
                  .ok());
  EXPECT_EQ(watcher->Received(), 0);
  // Without the watcher either signal would end this test program.
  kill(getpid(), SIGTERM);
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return !told.empty(); }));
  }
  EXPECT_EQ(watcher->Received(), SIGTERM);
  kill(getpid(), SIGINT);
  watcher.reset();  // joins the watcher, whether it took the second or not
  EXPECT_EQ(told, std::vector<int>{SIGTERM});
  EXPECT_EQ(StoppedStatus(SIGINT), 130);
  EXPECT_EQ(StoppedStatus(SIGTERM), 143);
}

}  // namespace
}  // namespace botwire::supervise
