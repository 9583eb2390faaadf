// WorkQueue: one thread that runs the functions pushed to it, in order.
//
// The match's games on event loops hand it the work of a finished game
// that waits for the disk (its record flushed and renamed, its results
// line, the report), so that no loop thread, and so no other game's
// engine, waits for it. Push may be called from any thread; the functions
// run on the queue's thread, one at a time. The destructor runs what is
// queued, then joins the thread.
#ifndef BOTWIRE_MATCH_WORK_QUEUE_H_
#define BOTWIRE_MATCH_WORK_QUEUE_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/error.h"

namespace botwire::match {

class WorkQueue {
 public:
  // Starts the thread. Error "thread: TEXT" when it cannot.
  static botwire::Error Start(std::unique_ptr<WorkQueue>* queue);

  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;
  ~WorkQueue();

  // Any thread, never blocks for the work.
  void Push(std::function<void()> fn);

 private:
  WorkQueue() = default;
  void run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;  // guarded by mu_
  bool quit_ = false;                        // guarded by mu_
  std::thread thread_;
};

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_WORK_QUEUE_H_
