// WorkQueue: threads that run the functions pushed to it.
//
// The match's games on event loops hand it the work that would make a
// loop wait: the work of a finished game that waits for the disk (its
// record flushed and renamed, its results line, the report: a queue of one
// thread, the writer), and the start of an engine's process, which blocks
// until the child has exec'd (the spawners: a queue of two threads). So no
// loop thread, and so no other game's engine, waits for it. Push may be
// called from any thread; the functions are taken in the order pushed, and
// with one thread run one at a time in that order; with more, as many run
// at once. Each function is destroyed on its thread right after it has
// run, with no lock held. The destructor runs what is queued, then joins
// the threads.
#ifndef BOTWIRE_SUPERVISE_WORK_QUEUE_H_
#define BOTWIRE_SUPERVISE_WORK_QUEUE_H_

#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/mutex.h"

namespace botwire::supervise {

class WorkQueue {
 public:
  // Starts `threads` threads (at least 1). Error "thread: TEXT" when one
  // cannot be started (none is left running then).
  static botwire::Error Start(std::unique_ptr<WorkQueue>* queue, int threads = 1);

  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;
  ~WorkQueue();

  // Any thread, never blocks for the work.
  void Push(std::function<void()> fn);

 private:
  WorkQueue() = default;
  void run() EXCLUDES(mu_);

  botwire::Mutex mu_;
  botwire::CondVar cv_;
  std::deque<std::function<void()>> queue_ GUARDED_BY(mu_);
  bool quit_ GUARDED_BY(mu_) = false;
  std::vector<std::thread> threads_;
};

}  // namespace botwire::supervise

#endif  // BOTWIRE_SUPERVISE_WORK_QUEUE_H_
