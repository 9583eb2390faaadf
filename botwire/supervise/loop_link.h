// LoopLink: an EngineLink over a LoopSession (botwire/loop_session.h), for
// a game whose flow lives on one event loop.
//
// Threads. The link is made, used and destroyed on its loop's thread, as
// its session is; every callback (Send's and End's `done`) runs there,
// never inside the call that gave it, so a coroutine that awaits the link
// is suspended at each command and resumed by the reply from the loop's
// dispatch (its stack starts afresh at each reply). StopSoon alone may be
// called from any thread: it Posts the End to the loop, where it runs only
// if the link still lives then (a weak token, expired by the destructor).
//
// Deadlines are timers of the loop (LoopSession::Send): the reply is then
// kTimeout. A command pending when the engine ends, or when End or
// StopSoon begins, gets kEngineEnded with the exit description before
// End's `done`.
//
// The engine's descriptors (three pipes, a pidfd) are watched by the
// loop; the destructor kills and reaps an engine that has not ended.
#ifndef BOTWIRE_SUPERVISE_LOOP_LINK_H_
#define BOTWIRE_SUPERVISE_LOOP_LINK_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "botwire/gtpcommand/event_loop.h"
#include "botwire/loop_session.h"
#include "botwire/supervise/engine_link.h"
#include "botwire/supervise/work_queue.h"

namespace botwire::supervise {

class LoopLink : public EngineLink {
 public:
  // Loop thread. The link of an engine that LoopSession::Spawn started
  // (taken over whatever happens): LoopSession::Attach's errors, nothing
  // stored, the engine killed and reaped. `loop` must outlive the link.
  static botwire::Error Attach(gtpcommand::EventLoop* loop,
                               std::unique_ptr<gtpcommand::SpawnedEngine> spawned,
                               const SessionOptions& options, std::unique_ptr<EngineLink>* link);

  // Loop thread.
  ~LoopLink() override;

  void Send(std::string_view command, std::chrono::milliseconds deadline,
            ReplyCallback done) override;
  void End(EndCallback done) override;
  void StopSoon() override;

  std::string StderrTail() const override { return session_->StderrTail(); }
  double Version() const override { return session_->Version(); }
  pid_t pid() const override { return session_->pid(); }

 private:
  LoopLink(gtpcommand::EventLoop* loop, std::unique_ptr<LoopSession> session)
      : loop_(loop), session_(std::move(session)) {}

  gtpcommand::EventLoop* const loop_;
  const std::unique_ptr<LoopSession> session_;
  // Held weakly by the Ends StopSoon Posts; expires with the link.
  const std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// Links over LoopSession on `loop`, with blocking work (the end of an
// engine's orphans) completed through the loop's Post. The start runs in
// three steps: the process (LoopSession::Spawn inside `around`) on a thread
// of `spawner`, so that the loop goes on serving its other engines while
// the child execs; then, Posted to `loop`, the link (LoopLink::Attach)
// and `done`, never inside start_async. `loop` and `spawner` must outlive
// every start and link made; should the loop have stopped by the time the
// spawn is done, the engine is killed and reaped on the spawner thread and
// `done` never runs (the match stops its loops only once no game is left).
LinkMaker LoopLinks(gtpcommand::EventLoop* loop, WorkQueue* spawner);

}  // namespace botwire::supervise

#endif  // BOTWIRE_SUPERVISE_LOOP_LINK_H_
