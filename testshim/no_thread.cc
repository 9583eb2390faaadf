// libno_thread.so: makes one thread start of a test's program fail, as a
// machine out of threads would, for tests that run the program with
// LD_PRELOAD pointing here.
//
// NO_THREAD_AT=K (K counted from 1) makes the K-th std::thread start of the
// process throw std::system_error with EAGAIN, which is what std::thread
// does when pthread_create fails; every other start goes through. The
// count is of std::thread starts only, so threads that a sanitizer runtime
// starts for itself do not shift it.
//
// It replaces libstdc++'s std::thread::_M_start_thread, which every
// std::thread constructor calls; the real one is found with dlsym.
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace {

std::atomic<int> starts{0};

int FailAt() {
  static const int at = [] {
    const char* value = std::getenv("NO_THREAD_AT");
    return value == nullptr ? 0 : std::atoi(value);
  }();
  return at;
}

// The real member function, called as a function whose first argument is
// `this`, as the C++ ABI passes it.
using StartThread = void (*)(std::thread*, std::unique_ptr<std::thread::_State>, void (*)());

StartThread Real() {
  static const auto real = reinterpret_cast<StartThread>(dlsym(
      RTLD_NEXT,
      "_ZNSt6thread15_M_start_threadESt10unique_ptrINS_6_StateESt14default_deleteIS1_EEPFvvE"));
  return real;
}

}  // namespace

void std::thread::_M_start_thread(std::unique_ptr<_State> state, void (*depend)()) {
  if (starts.fetch_add(1) + 1 == FailAt()) {
    throw std::system_error(EAGAIN, std::generic_category(), "thread");
  }
  StartThread real = Real();
  if (real == nullptr) std::abort();
  real(this, std::move(state), depend);
}
