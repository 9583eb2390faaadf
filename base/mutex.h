// Mutex, MutexLock and CondVar: std::mutex and its companions with the
// thread-safety annotations of base/thread_annotations.h, which libstdc++'s
// own types lack (annotations on a std::mutex check nothing). ThreadRole
// names the thread that owns some state (an event loop's), so that members
// only that thread touches can say so the same way.
//
// Same semantics and costs as the std types they wrap; any thread.
#ifndef BOTWIRE_BASE_MUTEX_H_
#define BOTWIRE_BASE_MUTEX_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/thread_annotations.h"

namespace botwire {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mu_.lock(); }
  void Unlock() RELEASE() { mu_.unlock(); }
  bool TryLock() TRY_ACQUIRE(true) { return mu_.try_lock(); }
  // For code that must hold the lock but cannot show it to the analysis
  // (a callback the lock's holder runs): tells the analysis it is held.
  void AssertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  friend class CondVar;
  std::mutex mu_;
};

// Holds `mu` from construction to destruction.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mu) ACQUIRE(mu) : mu_(mu) { mu_->Lock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() RELEASE() { mu_->Unlock(); }

 private:
  Mutex* const mu_;
};

// A condition variable over a Mutex the caller holds. Wait and WaitUntil
// release it while they wait and hold it again when they return; spurious
// wake-ups happen, so callers wait in a loop over their condition (or use
// the predicate forms).
class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void Wait(Mutex* mu) REQUIRES(mu) {
    std::unique_lock<std::mutex> lock(mu->mu_, std::adopt_lock);
    cv_.wait(lock);
    lock.release();
  }
  // The predicate forms call `done` with the lock held; the analysis cannot
  // follow a lock into a lambda, so a predicate that reads guarded state is
  // written with REQUIRES(mu_) or reads through a function that has it.
  template <typename Predicate>
  void Wait(Mutex* mu, Predicate done) REQUIRES(mu) NO_THREAD_SAFETY_ANALYSIS {
    while (!done()) Wait(mu);
  }
  // False when `deadline` passed first.
  template <typename Clock, typename Duration>
  bool WaitUntil(Mutex* mu, std::chrono::time_point<Clock, Duration> deadline) REQUIRES(mu) {
    std::unique_lock<std::mutex> lock(mu->mu_, std::adopt_lock);
    const bool woken = cv_.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return woken;
  }
  // Whether `done` holds, waiting for it until `deadline` at the most.
  template <typename Clock, typename Duration, typename Predicate>
  bool WaitUntil(Mutex* mu, std::chrono::time_point<Clock, Duration> deadline, Predicate done)
      REQUIRES(mu) NO_THREAD_SAFETY_ANALYSIS {
    while (!done()) {
      if (!WaitUntil(mu, deadline)) return done();
    }
    return true;
  }
  template <typename Rep, typename Period, typename Predicate>
  bool WaitFor(Mutex* mu, std::chrono::duration<Rep, Period> timeout, Predicate done)
      REQUIRES(mu) {
    return WaitUntil(mu, std::chrono::steady_clock::now() + timeout, done);
  }
  void Signal() { cv_.notify_one(); }
  void SignalAll() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

// The role of the one thread that owns some state, such as an event loop's
// thread: members only it may touch are GUARDED_BY the role, and functions
// that run on it are REQUIRES(role). The thread that takes the role says so
// once (Assume) where it starts running; nothing is locked at run time.
class CAPABILITY("role") ThreadRole {
 public:
  // Tells the analysis that the calling thread plays this role from here on
  // in the calling scope.
  void Assume() const ASSERT_CAPABILITY(this) {}
};

}  // namespace botwire

#endif  // BOTWIRE_BASE_MUTEX_H_
