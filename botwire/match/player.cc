#include "botwire/match/player.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "botwire/match/move_comment.h"

namespace botwire::match {
namespace {

using gtpcommand::Error;

double Seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// The engine's standard error reaches the best candidate from the link's
// reader while the game's flow waits for genmove; the lock is held only
// while one line is read.
struct Player::Analysis {
  explicit Analysis(int64_t size) : best(size) {}
  std::mutex mu;
  BestCandidate best;  // guarded by mu
};

Error Player::Start(const std::string& command, const SessionOptions& given,
                    const GameRules& rules, LiveEngines* live, std::unique_ptr<Player>* player) {
  SessionOptions options = given;
  if (options.max_line == 0) options.max_line = kMaxEngineLine;
  if (options.err_keep_bytes == 0) options.err_keep_bytes = kErrKeepBytes;
  auto analysis = std::make_shared<Analysis>(rules.size);
  options.traffic = [analysis, traffic = std::move(options.traffic)](char stream,
                                                                     std::string_view line) {
    if (traffic) traffic(stream, line);
    if (stream != '!') return;
    std::lock_guard<std::mutex> lock(analysis->mu);
    analysis->best.Line(line);
  };
  std::shared_ptr<GTPSession> session;
  if (Error started = live->Start(command, options, &session); !started.ok()) {
    if (live->Stopping()) return Error::Failure("the match is stopping");
    return Error::Failure("cannot start engine \"" + command + "\": " + started.text());
  }
  player->reset(new Player(command, std::move(session), std::move(analysis), rules, live));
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
  {
    std::lock_guard<std::mutex> lock(analysis_->mu);
    analysis_->best.Begin(version_);
  }
  Reply reply = send(colour == 1 ? "genmove B" : "genmove W", rules_.move_time);
  {
    // The link hands over the lines written before the answer ahead of it,
    // so the whole analysis has been read by now; what comes later belongs
    // to no move.
    std::lock_guard<std::mutex> lock(analysis_->mu);
    move_comment_ = analysis_->best.Finish();
  }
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
