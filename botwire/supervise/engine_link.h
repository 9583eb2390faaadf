// EngineLink: how a player talks to its engine, whatever carries the
// commands.
//
// A link is one started engine with a GTP session on it (gtpsession.h
// says what a reply holds, how deadlines and late answers are handled and
// how an engine is ended). It is owned by its player and used from the
// game's flow alone, apart from StopSoon, which any thread may call. Both
// operations are asynchronous in form: Send and End take a callback that
// runs exactly once, in the game's flow, with the result. When it runs
// depends on the link:
//   - ThreadLink (below) blocks: the callback runs inside Send or End,
//     before the call returns. A game on it runs to its end on the thread
//     that started it, one thread per game.
//   - LoopLink (loop_link.h) calls back later, never inside the call,
//     from its loop's thread, where the game's flow lives.
// A link calls `done` as the last thing it does with itself, so `done` may
// destroy the link (the game's flow goes on inside it). On a loop, `done`
// must not block: every engine of that loop waits while it runs (the slow
// work of a game's end goes to other threads: LiveEngines::RemoveLater,
// the match's writer).
//
// The awaitables AwaitReply and AwaitEnd let a coroutine (task.h) wait for
// either kind: when the callback ran inside the call the coroutine goes on
// without suspending (so a long game on a blocking link is a plain loop on
// one stack); otherwise it is suspended and resumed by the callback.
//
// What becomes of a command whose engine ends (by itself, or by End or
// StopSoon): its callback gets kEngineEnded with the exit description.
// A command's deadline is enforced by the link (GTPSession::Send's
// contract): the callback then gets kTimeout.
#ifndef BOTWIRE_SUPERVISE_ENGINE_LINK_H_
#define BOTWIRE_SUPERVISE_ENGINE_LINK_H_

#include <sys/types.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"
#include "base/mutex.h"
#include "botwire/gtpsession.h"

namespace botwire::supervise {

class EngineLink {
 public:
  using ReplyCallback = std::function<void(Reply)>;
  using EndCallback = std::function<void(const std::string& exit_description)>;

  EngineLink() = default;
  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;
  // Ends the engine if End has not (the process is always reaped).
  virtual ~EngineLink() = default;

  // Sends one command with `deadline` (as GTPSession::Send takes it; zero:
  // none). One command at a time. The game's flow.
  virtual void Send(std::string_view command, std::chrono::milliseconds deadline,
                    ReplyCallback done) = 0;
  // Ends the engine in order ("quit", graces, SIGTERM, SIGKILL, reaped):
  // `done` gets the exit description once it has been reaped. Idempotent
  // (a later End gets the same description). The game's flow.
  virtual void End(EndCallback done) = 0;
  // Any thread; never blocks. Asks for the engine's end as End does, for a
  // stop of the match: a command waiting then gets kEngineEnded, and the
  // game's own End waits for this one to finish. Safe to call more than
  // once; does nothing once the engine has ended. LiveEngines::StopAll
  // calls it under its lock, which keeps the link alive meanwhile: it must
  // not call back into LiveEngines.
  virtual void StopSoon() = 0;

  // As GTPSession's; the game's flow.
  virtual std::string StderrTail() const = 0;
  virtual double Version() const = 0;
  virtual pid_t pid() const = 0;
};

// How a game's players start their links, and where the completion of
// work that blocks (the end of an engine's orphans, LiveEngines::
// RemoveLater) is run.
struct LinkMaker {
  // Starts the process (the blocking part of a start) and stores its pid;
  // the process's error, nothing started, otherwise.
  using SpawnFn = std::function<botwire::Error(pid_t* pid)>;
  // Runs on the thread that starts the process, around the start: calls
  // `spawn` at most once and returns its error, or an error of its own
  // without calling it (nothing is started). An error it returns after a
  // successful spawn ends that engine (killed and reaped) before `done`.
  // Null: the spawn alone.
  using AroundSpawn = std::function<botwire::Error(const SpawnFn& spawn)>;
  using StartedCallback =
      std::function<void(botwire::Error error, std::unique_ptr<EngineLink> link)>;

  // Starts the engine of `command_line` with `options`: the process with
  // `around` wherever the maker starts processes (for ThreadLinks the
  // game's flow, for LoopLinks a spawner thread, so that the loop never
  // waits for an exec), then the link in the game's flow. `done` runs once,
  // in the game's flow, with the link, or with NewGTPSession's errors and
  // no link ("fork/exec ./missing.sh: no such file or directory") and
  // nothing left running. Called in the game's flow; `done` may run inside
  // the call (ThreadLinks) or later (LoopLinks: never inside it).
  std::function<void(std::string_view command_line, const SessionOptions& options,
                     AroundSpawn around, StartedCallback done)>
      start_async;
  // Runs a callback in the game's flow (an event loop's Post). Null: the
  // blocking work runs in the game's flow itself, as with ThreadLink.
  std::function<void(std::function<void()>)> post;
};

// A link over a GTPSession (a blocking face over the loop session on the
// program's one session loop thread): Send and End block, and their
// callbacks run inside them.
class ThreadLink : public EngineLink {
 public:
  // Starts the engine with NewGTPSession; its errors, nothing stored.
  static botwire::Error Start(std::string_view command_line, const SessionOptions& options,
                              std::unique_ptr<EngineLink>* link);

  // Waits for a StopSoon's end to finish, then ends the engine if nothing
  // has (GTPSession's destructor).
  ~ThreadLink() override;

  void Send(std::string_view command, std::chrono::milliseconds deadline,
            ReplyCallback done) override;
  void End(EndCallback done) override;
  // Runs GTPSession::End in a thread of its own (in the caller's flow when
  // no thread can be made).
  void StopSoon() override;

  std::string StderrTail() const override { return session_->StderrTail(); }
  double Version() const override { return session_->Version(); }
  pid_t pid() const override { return session_->pid(); }

  // The session itself, for a caller that drives it directly.
  const std::shared_ptr<GTPSession>& session() const { return session_; }

 private:
  explicit ThreadLink(std::shared_ptr<GTPSession> session) : session_(std::move(session)) {}

  const std::shared_ptr<GTPSession> session_;
  botwire::Mutex mu_;
  std::thread stopper_ GUARDED_BY(mu_);  // the thread of StopSoon's End
};

// Links over GTPSession, with blocking work done in the game's flow: the
// start is ThreadLink::Start inside start_async, and `done` runs inside
// the call.
LinkMaker ThreadLinks();

namespace link_internal {

// The shared part of AwaitReply and AwaitEnd: starts the operation in
// await_suspend and tells a callback that ran inside the call from one
// that runs later (on the same thread).
template <typename T>
class CallbackAwaiter {
 public:
  bool await_ready() const noexcept { return false; }
  T await_resume() { return std::move(*value_); }

 protected:
  // `start(callback)` starts the operation. Returns whether the coroutine
  // stays suspended (the callback has not run yet).
  template <typename StartFn>
  bool suspendOn(std::coroutine_handle<> awaiting, StartFn start) {
    awaiting_ = awaiting;
    calling_ = true;
    start([this](T value) {
      value_.emplace(std::move(value));
      // Later: this callback is the only thing left to do with the
      // awaiter, whose coroutine may end it.
      if (!calling_) awaiting_.resume();
    });
    calling_ = false;
    return !value_.has_value();
  }

 private:
  std::coroutine_handle<> awaiting_;
  bool calling_ = false;
  std::optional<T> value_;
};

class ReplyAwaiter : public CallbackAwaiter<Reply> {
 public:
  ReplyAwaiter(EngineLink* link, std::string_view command, std::chrono::milliseconds deadline)
      : link_(link), command_(command), deadline_(deadline) {}
  bool await_suspend(std::coroutine_handle<> awaiting) {
    return suspendOn(awaiting, [this](EngineLink::ReplyCallback done) {
      link_->Send(command_, deadline_, std::move(done));
    });
  }

 private:
  EngineLink* const link_;
  const std::string_view command_;
  const std::chrono::milliseconds deadline_;
};

class EndAwaiter : public CallbackAwaiter<std::string> {
 public:
  explicit EndAwaiter(EngineLink* link) : link_(link) {}
  bool await_suspend(std::coroutine_handle<> awaiting) {
    return suspendOn(awaiting, [this](auto done) {
      link_->End([done = std::move(done)](const std::string& text) { done(text); });
    });
  }

 private:
  EngineLink* const link_;
};

}  // namespace link_internal

// `Reply r = co_await AwaitReply(link, command, deadline);` `command` must
// stay valid until the await has ended.
inline link_internal::ReplyAwaiter AwaitReply(EngineLink* link, std::string_view command,
                                              std::chrono::milliseconds deadline) {
  return link_internal::ReplyAwaiter(link, command, deadline);
}

// `std::string exit = co_await AwaitEnd(link);`
inline link_internal::EndAwaiter AwaitEnd(EngineLink* link) {
  return link_internal::EndAwaiter(link);
}

}  // namespace botwire::supervise

#endif  // BOTWIRE_SUPERVISE_ENGINE_LINK_H_
