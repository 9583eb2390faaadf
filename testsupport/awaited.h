// Waiting, in a test's flow, for something another thread hands over (a
// callback of an event loop, of a link, of a helper thread), with a bound.
//
// Such callbacks usually refer to the test's frame, so a test cannot give
// up and return while one may still come. When the wait outlasts
// kAwaitPatience the test program ends at once (abort, with what it waited
// for on standard error): a fault shows as a failed test in a minute, not
// as a run that hangs until the test runner's timeout.
#ifndef TESTSUPPORT_AWAITED_H_
#define TESTSUPPORT_AWAITED_H_

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include "base/mutex.h"

namespace testsupport {

inline constexpr std::chrono::seconds kAwaitPatience{60};

// Ends the test program for a wait that outlasted kAwaitPatience: "test:
// WHAT did not come within 60 s" on standard error, then abort.
[[noreturn]] inline void AbortAwaiting(const char* what) {
  std::fprintf(stderr, "test: %s did not come within %lld s\n", what,
               static_cast<long long>(kAwaitPatience.count()));
  std::abort();
}

// cv.wait(lock, ready), bounded as above. `what` names the wait in the
// message.
template <typename Ready>
void AwaitOrAbort(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Ready ready,
                  const char* what) {
  if (cv.wait_for(lock, kAwaitPatience, std::move(ready))) return;
  AbortAwaiting(what);
}

// A value set once, from any thread, and waited for by the test's flow.
template <typename T>
class Awaited {
 public:
  void Set(T value) {
    botwire::MutexLock lock(&mu_);
    value_.emplace(std::move(value));
    cv_.SignalAll();
  }
  // Takes the value once it has been set (see the top for the bound).
  T Wait(const char* what = "an awaited value") {
    botwire::MutexLock lock(&mu_);
    if (!cv_.WaitFor(&mu_, kAwaitPatience,
                     [this]() REQUIRES(mu_) { return value_.has_value(); })) {
      AbortAwaiting(what);
    }
    return std::move(*value_);
  }

 private:
  botwire::Mutex mu_;
  botwire::CondVar cv_;
  std::optional<T> value_ GUARDED_BY(mu_);
};

}  // namespace testsupport

#endif  // TESTSUPPORT_AWAITED_H_
