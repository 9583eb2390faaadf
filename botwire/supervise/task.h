// Task<T>: the coroutine type of a game's flow.
//
// A function that returns Task<T> is a coroutine that starts only when it
// is awaited (lazy start): `T value = co_await F(...);` runs F on the
// awaiting coroutine's thread until F either ends or suspends on something
// it waits for (an engine's reply). When F ends, the coroutine that awaited
// it is resumed at once by symmetric transfer: a chain of tasks that all
// end without suspending (every reply came inside its call) runs as a
// plain loop, on one stack that does not grow with the number of awaits.
//
// A top-level task is started with Start(task, done): it runs until its
// first suspension (or its end) inside the call, and `done` gets its value
// on whichever thread resumed it last. The frame is freed after `done`
// returns.
//
// No exceptions: an exception that leaves a task's body ends the program
// (unhandled_exception calls std::terminate).
//
// Ownership. A Task owns its coroutine frame until it is awaited or
// started; a task that is destroyed unstarted never runs. Arguments of a
// task function are copied into its frame as the function declares them:
// a reference parameter (or a string_view) must stay valid until the task
// has ended. A task is awaited once, by one coroutine.
//
// Compilers. GCC 12 mishandles co_await inside conditions and inside the
// full-expressions of temporaries with destructors, so every await in this
// directory is a statement of its own: `Reply r = co_await link.Send(...);`
// with its arguments built beforehand in named variables.
#ifndef BOTWIRE_SUPERVISE_TASK_H_
#define BOTWIRE_SUPERVISE_TASK_H_

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <vector>
#include <type_traits>
#include <utility>

namespace botwire::supervise {

template <typename T>
class Task;

namespace task_internal {

// What every task's promise shares: the lazy start and the hand-back to
// the awaiting coroutine at the end.
struct PromiseBase {
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) const noexcept {
      return self.promise().continuation;
    }
    void await_resume() const noexcept {}
  };

  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  void unhandled_exception() const noexcept { std::terminate(); }

  // Resumed when the task ends; nothing for a task nobody awaits.
  std::coroutine_handle<> continuation = std::noop_coroutine();
};

template <typename T>
struct Promise : PromiseBase {
  Task<T> get_return_object() noexcept;
  template <typename U>
  void return_value(U&& value) {
    result.emplace(std::forward<U>(value));
  }
  T take() { return std::move(*result); }
  std::optional<T> result;
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() const noexcept {}
  void take() const noexcept {}
};

}  // namespace task_internal

template <typename T = void>
class [[nodiscard]] Task {
 public:
  using promise_type = task_internal::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      destroy();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { destroy(); }

  // Awaiting runs the task; the awaiter's coroutine resumes with its value.
  auto operator co_await() && noexcept {
    struct Awaiter {
      Handle handle;
      bool await_ready() const noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle.promise().continuation = awaiting;
        return handle;
      }
      T await_resume() { return handle.promise().take(); }
    };
    return Awaiter{handle_};
  }

 private:
  friend struct task_internal::Promise<T>;

  explicit Task(Handle handle) : handle_(handle) {}
  void destroy() {
    if (handle_) handle_.destroy();
    handle_ = nullptr;
  }

  Handle handle_;
};

namespace task_internal {

template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

// A coroutine that starts at once, awaits one task and frees itself at its
// end: the root of a chain of tasks.
struct Detached {
  struct promise_type {
    Detached get_return_object() const noexcept { return {}; }
    std::suspend_never initial_suspend() const noexcept { return {}; }
    std::suspend_never final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() const noexcept { std::terminate(); }
  };
};

template <typename T, typename Done>
Detached RunDetached(Task<T> task, Done done) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    done();
  } else {
    T value = co_await std::move(task);
    done(std::move(value));
  }
}

}  // namespace task_internal

// Starts `task` now, on the calling thread; `done` (void(T), or void() for
// Task<void>) runs once with its value when it ends, on the thread that
// resumed it last (inside this call when it never suspends).
template <typename T, typename Done>
void Start(Task<T> task, Done done) {
  task_internal::RunDetached(std::move(task), std::move(done));
}

// Runs `task` to its end inside this call and returns its value: for a
// task whose every await completes inside its call (a game on ThreadLinks,
// engine_link.h). A task that stays suspended ends the program
// (std::terminate): nothing would ever resume it here.
template <typename T>
T RunToEnd(Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    bool done = false;
    Start(std::move(task), [&done] { done = true; });
    if (!done) std::terminate();
  } else {
    std::optional<T> value;
    Start(std::move(task), [&value](T v) { value.emplace(std::move(v)); });
    if (!value) std::terminate();
    return std::move(*value);
  }
}


// Awaits every task of `tasks` (Task<void>), all started at once on the
// awaiting thread: `co_await WhenAll(std::move(tasks));` goes on once the
// last has ended, on the thread that ended it. Tasks whose every await
// completes inside its call (ThreadLink) run one after the other inside
// the co_await, which then goes on without suspending. The tasks' ends
// must all come on one thread (a game's loop), as every callback of a
// game's links does.
class WhenAll {
 public:
  explicit WhenAll(std::vector<Task<void>> tasks) : tasks_(std::move(tasks)) {}
  bool await_ready() const noexcept { return tasks_.empty(); }
  bool await_suspend(std::coroutine_handle<> awaiting) {
    awaiting_ = awaiting;
    left_ = tasks_.size();
    starting_ = true;
    for (Task<void>& task : tasks_) Start(std::move(task), [this] { ended(); });
    starting_ = false;
    // All ended inside their starts: go on without suspending.
    return left_ != 0;
  }
  void await_resume() const noexcept {}

 private:
  void ended() {
    if (--left_ == 0 && !starting_) awaiting_.resume();
  }

  std::vector<Task<void>> tasks_;
  std::coroutine_handle<> awaiting_;
  size_t left_ = 0;
  bool starting_ = false;  // inside await_suspend: the last end does not resume
};

}  // namespace botwire::supervise

#endif  // BOTWIRE_SUPERVISE_TASK_H_
