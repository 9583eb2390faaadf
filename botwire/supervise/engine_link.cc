#include "botwire/supervise/engine_link.h"

#include <system_error>
#include <utility>

namespace botwire::supervise {

botwire::Error ThreadLink::Start(std::string_view command_line, const SessionOptions& options,
                                 std::unique_ptr<EngineLink>* link) {
  std::shared_ptr<GTPSession> session;
  if (botwire::Error error = NewGTPSession(command_line, options, &session); !error.ok()) {
    return error;
  }
  link->reset(new ThreadLink(std::move(session)));
  return botwire::Error();
}

ThreadLink::~ThreadLink() {
  std::thread stopper;
  {
    botwire::MutexLock lock(&mu_);
    stopper = std::move(stopper_);
  }
  if (stopper.joinable()) stopper.join();
}

void ThreadLink::Send(std::string_view command, std::chrono::milliseconds deadline,
                      ReplyCallback done) {
  Reply reply = session_->Send(command, deadline);
  done(std::move(reply));
}

void ThreadLink::End(EndCallback done) {
  const std::string exit = session_->End();
  done(exit);
}

void ThreadLink::StopSoon() {
  botwire::MutexLock lock(&mu_);
  if (stopper_.joinable() || session_->Ended()) return;
  try {
    stopper_ = std::thread([session = session_] { session->End(); });
  } catch (const std::system_error&) {
    session_->End();  // no thread to spare: end it here
  }
}

LinkMaker ThreadLinks() {
  LinkMaker maker;
  maker.start_async = [](std::string_view command_line, const SessionOptions& options,
                         LinkMaker::AroundSpawn around, LinkMaker::StartedCallback done) {
    std::unique_ptr<EngineLink> link;
    const LinkMaker::SpawnFn spawn = [&](pid_t* pid) {
      botwire::Error error = ThreadLink::Start(command_line, options, &link);
      if (error.ok()) *pid = link->pid();
      return error;
    };
    pid_t pid = 0;
    botwire::Error error = around ? around(spawn) : spawn(&pid);
    if (!error.ok()) link.reset();  // ends and reaps one that started
    done(std::move(error), std::move(link));
  };
  return maker;
}

}  // namespace botwire::supervise
