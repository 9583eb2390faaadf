#include "botwire/gtpsession.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "botwire/gtpcommand/event_loop.h"
#include "botwire/loop_session.h"

namespace botwire {

namespace {

using Clock = std::chrono::steady_clock;

// How long one round of a wait for the loop lasts. The loop answers every
// wait (a posted function runs at the loop's next turn; a reply comes by
// the command's deadline timer, the end of a stream or the engine's end;
// End's by its graces and the reaping), so a round that runs out only
// starts the next one: the rounds bound each wait in the kernel, they do
// not poll.
constexpr std::chrono::minutes kWaitRound{1};

// A value the loop's thread hands over and a caller waits for. Shared by
// both, so that a hand-over after the caller has gone is harmless.
template <typename T>
class Handoff {
 public:
  void Put(T value) {
    MutexLock lock(&mu_);
    value_ = std::move(value);
    ready_.SignalAll();
  }

  // Waits until the value has been put, and takes it.
  T Take() {
    MutexLock lock(&mu_);
    while (!value_.has_value()) ready_.WaitUntil(&mu_, Clock::now() + kWaitRound);
    T value = std::move(*value_);
    value_.reset();
    return value;
  }

 private:
  Mutex mu_;
  CondVar ready_;
  std::optional<T> value_ GUARDED_BY(mu_);
};

// The loop the sessions of this program share: the one that lives while
// any session holds it, or none.
struct SharedLoop {
  Mutex mu;
  std::weak_ptr<gtpcommand::LoopThreads> current GUARDED_BY(mu);
};

SharedLoop& TheSharedLoop() {
  // Never destroyed: a session may outlive the statics at exit.
  static SharedLoop* shared = new SharedLoop;
  return *shared;
}

// The shared loop, started when no session holds one.
Error AcquireLoop(std::shared_ptr<gtpcommand::LoopThreads>* loop) {
  SharedLoop& shared = TheSharedLoop();
  MutexLock lock(&shared.mu);
  *loop = shared.current.lock();
  if (*loop) return Error();
  std::unique_ptr<gtpcommand::LoopThreads> started;
  if (Error err = gtpcommand::LoopThreads::Start(1, &started); !err.ok()) return err;
  *loop = std::shared_ptr<gtpcommand::LoopThreads>(std::move(started));
  shared.current = *loop;
  return Error();
}

// A wait for the loop from the loop's own thread (a session used from
// inside `traffic`) would never end: the program stops with a message.
void CheckNotOnLoop(gtpcommand::EventLoop* loop) {
  if (!loop->InLoopThread()) return;
  std::fprintf(stderr, "GTPSession: called from its loop's thread (inside traffic)\n");
  std::abort();
}

// Runs `fn` on `loop`, where it hands its result to the callback it is
// given (at once or later, from the loop's thread), waits for that result
// and returns it; `fallback` when the loop runs nothing any more.
template <typename T>
T AskLoop(gtpcommand::EventLoop* loop, std::function<void(std::function<void(T)>)> fn,
          T fallback) {
  CheckNotOnLoop(loop);
  auto result = std::make_shared<Handoff<T>>();
  if (!loop->Post([fn = std::move(fn), result] {
        fn([result](T value) { result->Put(std::move(value)); });
      })) {
    return fallback;
  }
  return result->Take();
}

// Runs `fn` on `loop` and returns once it has run; false, `fn` not run,
// when the loop runs nothing any more.
bool RunOnLoop(gtpcommand::EventLoop* loop, const std::function<void()>& fn) {
  return AskLoop<bool>(
      loop,
      [&fn](std::function<void(bool)> done) {
        fn();
        done(true);
      },
      false);
}

}  // namespace

Error NewGTPSession(std::string_view command_line, const SessionOptions& options,
                    std::shared_ptr<GTPSession>* session) {
  std::shared_ptr<gtpcommand::LoopThreads> loop;
  if (Error err = AcquireLoop(&loop); !err.ok()) return err;
  // The fork and the wait for the exec in the caller's thread: the loop
  // goes on with the other sessions meanwhile.
  std::unique_ptr<gtpcommand::SpawnedEngine> spawned;
  if (Error err = LoopSession::Spawn(command_line, options, &spawned); !err.ok()) return err;
  const pid_t pid = spawned->pid();
  gtpcommand::EventLoop* const event_loop = loop->loop(0);
  std::unique_ptr<LoopSession> attached;
  Error err = Error::Failure("the sessions' loop has stopped");
  RunOnLoop(event_loop, [&] {
    err = LoopSession::Attach(event_loop, std::move(spawned), options, &attached);
  });
  // Not attached: the engine has been killed and reaped, by Attach or by
  // the SpawnedEngine's destructor.
  if (!err.ok()) return err;
  session->reset(new GTPSession(std::move(loop), pid, std::move(attached)));
  return Error();
}

GTPSession::GTPSession(std::shared_ptr<gtpcommand::LoopThreads> loop, pid_t pid,
                       std::unique_ptr<LoopSession> session)
    : loop_(std::move(loop)), pid_(pid), session_(std::move(session)) {}

GTPSession::~GTPSession() {
  End();
  // The loop session is destroyed where it lives; nothing of it runs after.
  RunOnLoop(loop_->loop(0), [this] {
    loop_thread_.Assume();
    session_.reset();
  });
  // The last session's loop stops and its thread is joined with loop_.
}

template <typename T>
T GTPSession::ask(std::function<void(std::function<void(T)>)> fn, T fallback) {
  return AskLoop<T>(loop_->loop(0), std::move(fn), std::move(fallback));
}

void GTPSession::toTarget(std::function<void(gtpcommand::LoopTarget*)> fn) {
  loop_->loop(0)->Post([this, fn = std::move(fn)] {
    loop_thread_.Assume();
    if (session_) fn(session_.get());
  });
}

Reply GTPSession::Send(std::string_view command, std::chrono::milliseconds deadline) {
  Reply refused;
  refused.Command = std::string(command);
  refused.Status = ReplyStatus::kWriteFailed;
  refused.Text = "the sessions' loop has stopped";
  return ask<Reply>(
      [this, command = std::string(command), deadline](std::function<void(Reply)> done) {
        loop_thread_.Assume();
        session_->Send(command, deadline, std::move(done));
      },
      std::move(refused));
}

std::string GTPSession::End() {
  return ask<std::string>(
      [this](std::function<void(std::string)> done) {
        loop_thread_.Assume();
        session_->End([done = std::move(done)](const std::string& description) {
          done(description);
        });
      },
      "");
}

bool GTPSession::Ended() {
  return ask<bool>(
      [this](std::function<void(bool)> done) {
        loop_thread_.Assume();
        done(session_->Ended());
      },
      true);
}

pid_t GTPSession::pid() const { return pid_; }

std::string GTPSession::StderrTail() {
  return ask<std::string>(
      [this](std::function<void(std::string)> done) {
        loop_thread_.Assume();
        done(session_->StderrTail());
      },
      "");
}

double GTPSession::Version() {
  return ask<double>(
      [this](std::function<void(double)> done) {
        loop_thread_.Assume();
        done(session_->Version());
      },
      0);
}

void GTPSession::StdErr(std::string_view line) {
  toTarget([line = std::string(line)](gtpcommand::LoopTarget* t) { t->StdErr(line); });
}

void GTPSession::StdOut(std::string_view line) {
  toTarget([line = std::string(line)](gtpcommand::LoopTarget* t) { t->StdOut(line); });
}

void GTPSession::LineCut(bool is_stdout) {
  toTarget([is_stdout](gtpcommand::LoopTarget* t) { t->LineCut(is_stdout); });
}

void GTPSession::OutputEnded() {
  toTarget([](gtpcommand::LoopTarget* t) { t->OutputEnded(); });
}

}  // namespace botwire
