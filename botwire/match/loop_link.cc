#include "botwire/match/loop_link.h"

#include <utility>

namespace botwire::match {

botwire::Error LoopLink::Start(gtpcommand::EventLoop* loop, std::string_view command_line,
                               const SessionOptions& options, std::unique_ptr<EngineLink>* link) {
  std::unique_ptr<LoopSession> session;
  if (botwire::Error error = LoopSession::Start(loop, command_line, options, &session);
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

LinkMaker LoopLinks(gtpcommand::EventLoop* loop) {
  LinkMaker maker;
  maker.start = [loop](std::string_view command_line, const SessionOptions& options,
                       std::unique_ptr<EngineLink>* link) {
    return LoopLink::Start(loop, command_line, options, link);
  };
  maker.post = [loop](std::function<void()> fn) { loop->Post(std::move(fn)); };
  return maker;
}

}  // namespace botwire::match
