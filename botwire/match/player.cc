#include "botwire/match/player.h"

#include <algorithm>

namespace botwire::match {
namespace {

using gtpcommand::Error;

double Seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

Error Player::Start(const std::string& command, const SessionOptions& options, LiveEngines* live,
                    std::unique_ptr<Player>* player) {
  std::shared_ptr<GTPSession> session;
  if (Error started = live->Start(command, options, &session); !started.ok()) {
    if (live->Stopping()) return Error::Failure("the match is stopping");
    return Error::Failure("cannot start engine \"" + command + "\": " + started.text());
  }
  std::unique_ptr<Player> made(new Player(command, std::move(session), live));
  for (auto [word, field] : {std::pair{"name", &made->name_}, {"version", &made->version_}}) {
    const Reply reply = made->Send(word);
    if (reply.Status == ReplyStatus::kOk) *field = reply.Text;
    if (reply.Status == ReplyStatus::kEngineEnded || reply.Status == ReplyStatus::kWriteFailed) {
      if (live->Stopping()) return Error::Failure("the match is stopping");
      return Error::Failure("engine \"" + command + "\" ended at start: " + reply.Text);
    }
  }
  *player = std::move(made);
  return Error();
}

Player::~Player() { End(); }

Reply Player::Send(std::string_view command) { return session_->Send(command); }

Reply Player::GenMove(int64_t colour, std::chrono::milliseconds deadline) {
  Reply reply = session_->Send(colour == 1 ? "genmove B" : "genmove W", deadline);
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
