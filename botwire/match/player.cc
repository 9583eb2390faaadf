#include "botwire/match/player.h"

#include <algorithm>

namespace botwire::match {
namespace {

using gtpcommand::Error;

double Seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

Error Player::Start(const std::string& command, const SessionOptions& options,
                    const GameRules& rules, LiveEngines* live, std::unique_ptr<Player>* player) {
  std::shared_ptr<GTPSession> session;
  if (Error started = live->Start(command, options, &session); !started.ok()) {
    if (live->Stopping()) return Error::Failure("the match is stopping");
    return Error::Failure("cannot start engine \"" + command + "\": " + started.text());
  }
  player->reset(new Player(command, std::move(session), rules, live));
  return Error();
}

Player::~Player() { End(); }

Reply Player::Introduce() {
  for (auto [word, field] : {std::pair{"name", &name_}, {"version", &version_}}) {
    const Reply reply = Send(word);
    if (reply.Status == ReplyStatus::kOk) {
      *field = reply.Text;
    } else if (reply.Status != ReplyStatus::kFailure) {
      return reply;
    }
  }
  return Reply{};
}

Reply Player::send(std::string_view command, std::chrono::milliseconds deadline) {
  if (first_) {
    first_ = false;
    deadline = rules_.start_time;
  }
  return session_->Send(command, deadline);
}

Reply Player::Send(std::string_view command) { return send(command, rules_.command_time); }

Reply Player::GenMove(int64_t colour) {
  Reply reply = send(colour == 1 ? "genmove B" : "genmove W", rules_.move_time);
  if (reply.Status == ReplyStatus::kOk || reply.Status == ReplyStatus::kTimeout) {
    ++genmoves_;
    move_total_ += reply.Elapsed;
    move_max_ = std::max(move_max_, reply.Elapsed);
  }
  return reply;
}

void Player::End() {
  if (ended_) return;
  ended_ = true;
  session_->End();
  live_->Remove(session_);
}

EngineSide Player::Side(int64_t engine) const {
  EngineSide side;
  side.engine = engine;
  side.command = command_;
  side.name = name_;
  side.version = version_;
  side.genmoves = genmoves_;
  if (genmoves_ > 0) side.move_seconds_mean = Seconds(move_total_) / static_cast<double>(genmoves_);
  side.move_seconds_max = Seconds(move_max_);
  return side;
}

}  // namespace botwire::match
