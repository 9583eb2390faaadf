#include "botwire/supervise/work_queue.h"

#include <string>
#include <system_error>
#include <utility>

namespace botwire::supervise {

botwire::Error WorkQueue::Start(std::unique_ptr<WorkQueue>* queue, int threads) {
  std::unique_ptr<WorkQueue> made(new WorkQueue());
  for (int i = 0; i < threads || i == 0; ++i) {
    try {
      made->threads_.emplace_back([q = made.get()] { q->run(); });
    } catch (const std::system_error& e) {
      return botwire::Error::Failure(std::string("thread: ") + e.what());  // joins the others
    }
  }
  *queue = std::move(made);
  return botwire::Error();
}

WorkQueue::~WorkQueue() {
  {
    botwire::MutexLock lock(&mu_);
    quit_ = true;
  }
  cv_.SignalAll();
  for (std::thread& thread : threads_) thread.join();
}

void WorkQueue::Push(std::function<void()> fn) {
  {
    botwire::MutexLock lock(&mu_);
    queue_.push_back(std::move(fn));
  }
  cv_.Signal();
}

void WorkQueue::run() {
  for (;;) {
    std::function<void()> fn;
    {
      botwire::MutexLock lock(&mu_);
      cv_.Wait(&mu_, [this]() REQUIRES(mu_) { return quit_ || !queue_.empty(); });
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    // `fn` goes here, with no lock held.
  }
}

}  // namespace botwire::supervise
