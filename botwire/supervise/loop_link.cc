#include "botwire/supervise/loop_link.h"

#include <utility>

namespace botwire::supervise {

botwire::Error LoopLink::Attach(gtpcommand::EventLoop* loop,
                                std::unique_ptr<gtpcommand::SpawnedEngine> spawned,
                                const SessionOptions& options, std::unique_ptr<EngineLink>* link) {
  std::unique_ptr<LoopSession> session;
  if (botwire::Error error = LoopSession::Attach(loop, std::move(spawned), options, &session);
      !error.ok()) {
    return error;
  }
  link->reset(new LoopLink(loop, std::move(session)));
  return botwire::Error();
}

LoopLink::~LoopLink() = default;

void LoopLink::Send(std::string_view command, std::chrono::milliseconds deadline,
                    ReplyCallback done) {
  session_->Send(command, deadline, std::move(done));
}

void LoopLink::End(EndCallback done) { session_->End(std::move(done)); }

void LoopLink::StopSoon() {
  loop_->Post([alive = std::weak_ptr<char>(alive_), this] {
    // On the loop thread, where the link is destroyed: a live token means
    // a live link.
    if (alive.expired()) return;
    session_->End([](const std::string&) {});
  });
}

namespace {

// One start between the game's loop and the spawner thread. The spawner
// fills in `error` and `spawned`, then Posts the rest to the loop: the
// Post orders the two, so that neither side locks.
struct PendingStart {
  SessionOptions options;  // the loop's (its traffic callback runs there)
  LinkMaker::StartedCallback done;
  botwire::Error error;
  std::unique_ptr<gtpcommand::SpawnedEngine> spawned;
};

}  // namespace

LinkMaker LoopLinks(gtpcommand::EventLoop* loop, WorkQueue* spawner) {
  LinkMaker maker;
  maker.start_async = [loop, spawner](std::string_view command_line,
                                      const SessionOptions& options,
                                      LinkMaker::AroundSpawn around,
                                      LinkMaker::StartedCallback done) {
    auto pending = std::make_shared<PendingStart>();
    pending->options = options;
    pending->done = std::move(done);
    // The spawn reads no callback of the options: none goes to its thread.
    SessionOptions spawn_options = options;
    spawn_options.traffic = nullptr;
    spawner->Push([loop, pending, command = std::string(command_line),
                   spawn_options = std::move(spawn_options), around = std::move(around)] {
      const LinkMaker::SpawnFn spawn = [&](pid_t* pid) {
        botwire::Error error = LoopSession::Spawn(command, spawn_options, &pending->spawned);
        if (error.ok()) *pid = pending->spawned->pid();
        return error;
      };
      pid_t pid = 0;
      pending->error = around ? around(spawn) : spawn(&pid);
      if (!pending->error.ok()) pending->spawned.reset();  // killed and reaped here
      loop->Post([loop, pending] {
        // Taken out of the shared state, so that what the game gave is
        // destroyed in its flow.
        LinkMaker::StartedCallback done = std::move(pending->done);
        const SessionOptions options = std::move(pending->options);
        std::unique_ptr<EngineLink> link;
        botwire::Error error = pending->error;
        if (error.ok()) error = LoopLink::Attach(loop, std::move(pending->spawned), options, &link);
        done(std::move(error), std::move(link));
      });
    });
  };
  maker.post = [loop](std::function<void()> fn) { loop->Post(std::move(fn)); };
  return maker;
}

}  // namespace botwire::supervise
