#include "botwire/gtpcommand/tasks.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace botwire::gtpcommand {
namespace {

// The main flow counts as one. Constant-initialised, so it is usable from
// any task at any moment, before main and after it.
constinit std::atomic<int64_t> live_tasks{1};

// WaitLiveTasks blocks on these. Created on first use and never destroyed:
// a detached task may still signal them while the process ends.
struct Waiters {
  std::mutex mu;
  std::condition_variable cv;
};

Waiters& GetWaiters() {
  static Waiters* const waiters = new Waiters;
  return *waiters;
}

void TaskEnded() {
  Waiters& w = GetWaiters();
  {
    // Under the lock, so that a waiter between its test and its wait
    // cannot miss the change.
    std::lock_guard<std::mutex> lock(w.mu);
    live_tasks.fetch_sub(1, std::memory_order_acq_rel);
  }
  w.cv.notify_all();
}

}  // namespace

int64_t LiveTasks() { return live_tasks.load(std::memory_order_acquire); }

void WaitLiveTasks(int64_t count) {
  Waiters& w = GetWaiters();
  std::unique_lock<std::mutex> lock(w.mu);
  w.cv.wait(lock, [count] { return LiveTasks() <= count; });
}

bool StartTask(std::function<void()> body) {
  GetWaiters();  // created here, before any task can need it
  live_tasks.fetch_add(1, std::memory_order_acq_rel);
  try {
    std::thread([body = std::move(body)]() mutable {
      body();
      // Whatever the body holds (a client, a target) is released before the
      // count drops, so a test that saw the count fall sees it freed.
      body = nullptr;
      TaskEnded();
    }).detach();
  } catch (const std::system_error&) {
    TaskEnded();
    return false;
  }
  return true;
}

}  // namespace botwire::gtpcommand
