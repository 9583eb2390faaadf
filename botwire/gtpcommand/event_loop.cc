#include "botwire/gtpcommand/event_loop.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "base/errno_text.h"

namespace botwire::gtpcommand {
namespace {

// An epoll registration's data: the descriptor in the low half, the
// registration's generation in the high half. Generation 0 marks the
// loop's own descriptors.
uint64_t Tag(int fd, uint32_t generation) {
  return (static_cast<uint64_t>(generation) << 32) | static_cast<uint32_t>(fd);
}
int TagFd(uint64_t tag) { return static_cast<int>(static_cast<uint32_t>(tag)); }
uint32_t TagGeneration(uint64_t tag) { return static_cast<uint32_t>(tag >> 32); }

// Events taken from epoll in one call.
constexpr int kBatch = 64;

Error CtlFailure(int err) { return Error::Failure("epoll_ctl: " + ErrnoText(err)); }

}  // namespace

Error EventLoop::Create(std::unique_ptr<EventLoop>* loop) {
  std::unique_ptr<EventLoop> l(new EventLoop);
  l->epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  if (l->epoll_fd_ < 0) return Error::Failure("epoll_create1: " + ErrnoText(errno));
  l->wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (l->wake_fd_ < 0) return Error::Failure("eventfd: " + ErrnoText(errno));
  l->timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (l->timer_fd_ < 0) return Error::Failure("timerfd_create: " + ErrnoText(errno));
  for (int fd : {l->wake_fd_, l->timer_fd_}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = Tag(fd, 0);
    if (epoll_ctl(l->epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) return CtlFailure(errno);
  }
  *loop = std::move(l);
  return Error();
}

EventLoop::~EventLoop() {
  // The callbacks go first, while the descriptors are still open: one may
  // own an object whose destructor unwatches, cancels or posts here. They
  // are taken out before they are destroyed, so that such calls find
  // nothing and change nothing under the destruction; a post is refused.
  std::vector<Callback> posted;
  {
    MutexLock lock(&mu_);
    finished_ = true;
    posted.swap(posted_);
  }
  posted.clear();
  auto timers = std::move(timers_);
  timers_.clear();
  timer_times_.clear();
  timers.clear();
  auto watchers = std::move(watchers_);
  watchers_.clear();
  watchers.clear();
  for (int fd : {timer_fd_, wake_fd_, epoll_fd_}) {
    if (fd >= 0) close(fd);
  }
}

bool EventLoop::InLoopThread() const {
  return loop_thread_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void EventLoop::WakeUp() {
  uint64_t one = 1;
  while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void EventLoop::Stop() {
  stop_.store(true, std::memory_order_release);
  if (!InLoopThread()) WakeUp();
}

bool EventLoop::Post(Callback fn) {
  const bool own = InLoopThread();
  bool wake = false;
  {
    MutexLock lock(&mu_);
    if (finished_) return false;
    posted_.push_back(std::move(fn));
    // One wake-up until the loop takes the queue: the posts in between
    // ride on it.
    if (!own && !wake_pending_) {
      wake_pending_ = true;
      wake = true;
    }
  }
  if (wake) WakeUp();
  return true;
}

void EventLoop::RunPosted() {
  for (;;) {
    std::vector<Callback> batch;
    {
      MutexLock lock(&mu_);
      if (posted_.empty()) return;
      batch.swap(posted_);
      wake_pending_ = false;
    }
    for (Callback& fn : batch) {
      if (stop_.load(std::memory_order_acquire)) return;
      Callback run = std::move(fn);
      run();
    }
  }
}

Error EventLoop::Watch(int fd, uint32_t events, FdCallback cb) {
  loop_role_.Assume();
  if (watchers_.count(fd) != 0) return CtlFailure(EEXIST);
  // The generation tells this registration from an earlier one of the same
  // number whose events may still be in the batch being run. It wraps after
  // 2^32 registrations; only the very same number registered 2^32 times
  // within one batch could be mistaken.
  uint32_t generation = next_generation_++;
  if (generation == 0) generation = next_generation_++;
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = Tag(fd, generation);
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) return CtlFailure(errno);
  watchers_[fd] = Watcher{generation, std::make_shared<FdCallback>(std::move(cb))};
  return Error();
}

Error EventLoop::Modify(int fd, uint32_t events) {
  loop_role_.Assume();
  auto it = watchers_.find(fd);
  if (it == watchers_.end()) return CtlFailure(ENOENT);
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = Tag(fd, it->second.generation);
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &ev) != 0) return CtlFailure(errno);
  return Error();
}

void EventLoop::Unwatch(int fd) {
  loop_role_.Assume();
  auto it = watchers_.find(fd);
  if (it == watchers_.end()) return;
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  // A callback running now holds its own reference to its function.
  watchers_.erase(it);
}

EventLoop::TimerId EventLoop::AddTimer(Clock::time_point at, Callback cb) {
  loop_role_.Assume();
  const TimerId id = next_timer_++;
  timers_.emplace(std::make_pair(at, id), std::move(cb));
  timer_times_.emplace(id, at);
  if (at < armed_at_) ArmTimer();
  return id;
}

void EventLoop::CancelTimer(TimerId id) {
  loop_role_.Assume();
  auto it = timer_times_.find(id);
  if (it == timer_times_.end()) return;
  timers_.erase(std::make_pair(it->second, id));
  timer_times_.erase(it);
  // The timerfd may stay armed for it: that wake-up finds nothing due and
  // arms for the next.
}

void EventLoop::ArmTimer() {
  itimerspec when{};
  if (timers_.empty()) {
    armed_at_ = Clock::time_point::max();
  } else {
    armed_at_ = timers_.begin()->first.first;
    // steady_clock is CLOCK_MONOTONIC. A zero time would disarm the
    // timerfd, so a time at or before the clock's origin is 1 ns.
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     armed_at_.time_since_epoch())
                     .count();
    if (ns <= 0) ns = 1;
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &when, nullptr);
}

void EventLoop::RunTimers() {
  uint64_t expirations;
  while (read(timer_fd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
  }
  const Clock::time_point now = Clock::now();
  // Timers added by the callbacks of this round wait for the next turn,
  // even when already due, so that a callback that re-adds itself cannot
  // hold the loop here.
  const TimerId limit = next_timer_;
  for (;;) {
    if (stop_.load(std::memory_order_acquire)) break;
    auto it = timers_.begin();
    while (it != timers_.end() && it->first.first <= now && it->first.second >= limit) ++it;
    if (it == timers_.end() || it->first.first > now) break;
    Callback cb = std::move(it->second);
    timer_times_.erase(it->first.second);
    timers_.erase(it);
    cb();
  }
  ArmTimer();
}

void EventLoop::Run() {
  loop_role_.Assume();
  loop_thread_.store(std::this_thread::get_id(), std::memory_order_release);
  epoll_event events[kBatch];
  while (!stop_.load(std::memory_order_acquire)) {
    RunPosted();
    if (stop_.load(std::memory_order_acquire)) break;
    int n = epoll_wait(epoll_fd_, events, kBatch, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // EBADF / EINVAL: nothing this loop can go on with
    }
    bool timers_due = false;
    for (int i = 0; i < n && !stop_.load(std::memory_order_acquire); ++i) {
      const uint64_t tag = events[i].data.u64;
      const int fd = TagFd(tag);
      const uint32_t generation = TagGeneration(tag);
      if (generation == 0) {
        if (fd == wake_fd_) {
          uint64_t count;
          while (read(wake_fd_, &count, sizeof count) < 0 && errno == EINTR) {
          }
        } else {
          timers_due = true;  // after the descriptors of this batch
        }
        continue;
      }
      auto it = watchers_.find(fd);
      // Unwatched (or watched anew) by a callback earlier in this batch.
      if (it == watchers_.end() || it->second.generation != generation) continue;
      std::shared_ptr<FdCallback> cb = it->second.cb;
      (*cb)(events[i].events);
    }
    if (timers_due) RunTimers();
  }
  {
    MutexLock lock(&mu_);
    finished_ = true;
  }
  loop_thread_.store(std::thread::id(), std::memory_order_release);
}

Error LoopThreads::Start(int count, std::unique_ptr<LoopThreads>* threads) {
  if (count < 1) return Error::Failure("loop threads: count " + std::to_string(count));
  std::unique_ptr<LoopThreads> t(new LoopThreads);
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<EventLoop> loop;
    if (Error err = EventLoop::Create(&loop); !err.ok()) return err;
    t->loops_.push_back(std::move(loop));
  }
  for (const std::unique_ptr<EventLoop>& loop : t->loops_) {
    EventLoop* l = loop.get();
    try {
      t->threads_.emplace_back([l] { l->Run(); });
    } catch (const std::system_error& e) {
      // The destructor of `t` stops and joins the threads started so far.
      return Error::Failure("thread: " + ErrnoText(e.code().value()));
    }
  }
  *threads = std::move(t);
  return Error();
}

LoopThreads::~LoopThreads() {
  for (const std::unique_ptr<EventLoop>& loop : loops_) loop->Stop();
  for (std::thread& t : threads_) t.join();
}

int LoopThreads::size() const { return static_cast<int>(loops_.size()); }

EventLoop* LoopThreads::loop(int i) const { return loops_[static_cast<size_t>(i)].get(); }

}  // namespace botwire::gtpcommand
