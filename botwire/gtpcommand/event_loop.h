// An event loop: one thread waits in epoll for the descriptors it watches,
// for its timers and for work posted from other threads, and runs their
// callbacks one at a time.
//
// Threads. A loop is run by one thread, the one that calls Run (the loop
// thread). Post, Stop and InLoopThread may be called from any thread; every
// other operation (Watch, Modify, Unwatch, AddTimer, CancelTimer) from the
// loop thread only, that is from inside a callback, or before Run starts on
// the thread that will call it. Other threads reach the loop only through
// Post: the posted function is queued under a short lock (never held while
// anything else runs) and the loop is woken through an eventfd.
//
// Callbacks. Every callback runs on the loop thread, with no lock of the
// loop held, so it may do anything on its loop: watch and unwatch
// descriptors (its own included), add and cancel timers, post, destroy the
// objects that own watched descriptors. It must not call Run, and it must
// not block: while it runs, nothing else on the loop runs.
//
// Order. Posted functions run in the order they were posted. A function
// posted from the loop thread itself is queued without a wake-up and runs
// before the loop waits again. Timers run in the order of their times (ties
// in the order they were added), never before their time.
//
// Descriptors. The loop owns its epoll descriptor, its eventfd and its
// timerfd (all close-on-exec); it never owns a descriptor it watches. The
// owner of a watched descriptor unwatches it before closing it.
#ifndef BOTWIRE_GTPCOMMAND_EVENT_LOOP_H_
#define BOTWIRE_GTPCOMMAND_EVENT_LOOP_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/mutex.h"

namespace botwire::gtpcommand {

class EventLoop {
 public:
  using Callback = std::function<void()>;
  using FdCallback = std::function<void(uint32_t events)>;  // epoll event bits
  using TimerId = uint64_t;                                 // never 0

  // Makes a loop: an epoll descriptor, an eventfd for Post and a timerfd
  // for the timers. On success stores it in *loop and returns ok; on failure
  // stores nothing and returns "epoll_create1: TEXT" (or "eventfd: TEXT",
  // "timerfd_create: TEXT"), TEXT the errno text. Any thread.
  static botwire::Error Create(std::unique_ptr<EventLoop>* loop);

  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;
  // Only while Run is not running. Drops (destroys without running) what
  // is posted and the timers; closes the loop's own descriptors.
  ~EventLoop();

  // Runs callbacks on the calling thread until Stop. Returns after the
  // callback in progress when Stop is called. Once it has returned, the
  // loop runs nothing more; Run is called once.
  void Run();

  // Any thread. Makes Run return after the callback in progress (at once
  // when Run is waiting). Called before Run, Run returns at once.
  void Stop();

  // Any thread. Runs `fn` on the loop thread, functions in the order posted.
  // From the loop thread itself it is queued without a wake-up and runs
  // before the loop waits again. Returns false (fn dropped, not run) once
  // Run has returned after Stop; true otherwise. A function posted while
  // Run is ending may be dropped with the loop without running.
  bool Post(Callback fn);

  // Loop thread only. A level-triggered watch of `fd` (not owned) for the
  // epoll bits `events` (EPOLLIN, EPOLLOUT, ...; EPOLLERR and EPOLLHUP are
  // always reported). `cb` gets the bits that were reported. Fails with
  // "epoll_ctl: TEXT" (e.g. "epoll_ctl: file exists" for a descriptor
  // already watched); then nothing is watched.
  botwire::Error Watch(int fd, uint32_t events, FdCallback cb);
  // Loop thread only. Changes the bits watched for `fd`; fails with
  // "epoll_ctl: TEXT" ("epoll_ctl: no such file or directory" when it is
  // not watched).
  botwire::Error Modify(int fd, uint32_t events);
  // Loop thread only. Ends the watch of `fd` (nothing when it is not
  // watched). Unwatch before closing `fd`. From then on its callback is
  // never called again, not even later in the batch of events being run,
  // and it may be called from inside any callback, the fd's own included
  // (the callback object lives on until that call returns).
  void Unwatch(int fd);

  // Loop thread only. `cb` runs once, on the loop thread, no earlier than
  // `at` (with nanosecond precision, not rounded up to milliseconds). A
  // time already past runs at the next turn of the loop. Returns the
  // timer's id, never 0.
  TimerId AddTimer(std::chrono::steady_clock::time_point at, Callback cb);
  // Loop thread only. The timer does not run. Cancelling a timer that has
  // run or has been cancelled (or the id 0) does nothing.
  void CancelTimer(TimerId id);

  // Any thread. Whether the caller is the thread running Run.
  bool InLoopThread() const;

 private:
  struct Watcher {
    uint32_t generation;
    std::shared_ptr<FdCallback> cb;
  };
  using Clock = std::chrono::steady_clock;

  EventLoop() = default;
  // Runs what has been posted (and what those post from the loop thread)
  // until the queue is empty or Stop.
  void RunPosted();
  // Runs every timer whose time has come; arms the timerfd for the next.
  void RunTimers() REQUIRES(loop_role_);
  // Arms the timerfd at the earliest timer (or disarms it).
  void ArmTimer() REQUIRES(loop_role_);
  void WakeUp();

  int epoll_fd_ = -1;
  int wake_fd_ = -1;   // eventfd: Post from another thread, Stop
  int timer_fd_ = -1;  // armed at the earliest timer

  // The loop thread (before Run: the thread that will run it). Run and the
  // loop-thread-only operations take the role as they begin, their callers
  // being on that thread by the rules above; the state below is its alone.
  botwire::ThreadRole loop_role_;
  // fd -> its watch; the generation kept in epoll_event.data.u64 with the
  // fd tells a live registration from a cancelled one in the same batch.
  std::unordered_map<int, Watcher> watchers_ GUARDED_BY(loop_role_);
  uint32_t next_generation_ GUARDED_BY(loop_role_) = 1;
  // (time, id) -> callback: ordered by time, then by the order added.
  std::map<std::pair<Clock::time_point, TimerId>, Callback> timers_ GUARDED_BY(loop_role_);
  std::unordered_map<TimerId, Clock::time_point> timer_times_ GUARDED_BY(loop_role_);
  TimerId next_timer_ GUARDED_BY(loop_role_) = 1;
  Clock::time_point armed_at_ GUARDED_BY(loop_role_) = Clock::time_point::max();

  botwire::Mutex mu_;
  std::vector<Callback> posted_ GUARDED_BY(mu_);
  bool finished_ GUARDED_BY(mu_) = false;      // Run has returned
  bool wake_pending_ GUARDED_BY(mu_) = false;  // the eventfd holds a wake-up
  std::atomic<bool> stop_{false};
  std::atomic<std::thread::id> loop_thread_{};
};

// `count` loops, each run by a std::thread of its own. The object owns the
// loops and the threads; its destructor stops every loop and joins every
// thread, then destroys the loops (dropping what they still hold). Make
// and destroy it on a thread that is none of its loops' threads.
class LoopThreads {
 public:
  // Makes and starts `count` loops (count >= 1). On failure stops and
  // joins what was started, stores nothing and returns the error of
  // EventLoop::Create, or "thread: TEXT" when a thread cannot be started,
  // or "loop threads: count N" for a count below 1. Any thread.
  static botwire::Error Start(int count, std::unique_ptr<LoopThreads>* threads);

  LoopThreads(const LoopThreads&) = delete;
  LoopThreads& operator=(const LoopThreads&) = delete;
  ~LoopThreads();

  int size() const;
  // Loop `i` (0 <= i < size()); it lives as long as this object. Any thread
  // may Post to it.
  EventLoop* loop(int i) const;

 private:
  LoopThreads() = default;
  std::vector<std::unique_ptr<EventLoop>> loops_;
  std::vector<std::thread> threads_;
};

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_EVENT_LOOP_H_
