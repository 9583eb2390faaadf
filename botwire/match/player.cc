#include "botwire/match/player.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "botwire/match/move_comment.h"

namespace botwire::match {
namespace {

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
  // Without /proc the engine just shows no CPU time.
  (*player)->cpu_.Open((*player)->session_->pid());
  (*player)->readCpu();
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

std::string Player::TimeSetup() const { return TimeSetupCommand(rules_, kgs_time_); }

Reply Player::TellTimeLeft(int64_t colour) {
  const std::string command = clock_.TimeLeftCommand(colour == 1 ? "B" : "W", kgs_time_);
  if (command.empty() || time_left_refused_) return Reply{};
  Reply reply = Send(command);
  if (reply.Status == ReplyStatus::kFailure) {
    time_left_refused_ = true;
    return Reply{};
  }
  return reply;
}

std::chrono::nanoseconds Player::readCpu() {
  cpu_.Read(&cpu_last_);
  return cpu_last_;
}

Player::Move Player::GenMove(int64_t colour) {
  const bool timed = rules_.time.kind != TimeControl::Kind::kNone;
  const std::chrono::nanoseconds margin = rules_.time_margin;
  std::chrono::milliseconds deadline = rules_.move_time;
  std::chrono::nanoseconds limit{0};
  bool clock_bounds = false;  // the clock, not the move time, sets the deadline
  if (timed) {
    limit = clock_.MoveLimit(margin);
    // Rounded up, so that the wait never ends before the clock has run
    // out; a clock with nothing left has passed already.
    std::chrono::milliseconds ms = std::chrono::ceil<std::chrono::milliseconds>(limit);
    if (ms.count() <= 0) ms = std::chrono::milliseconds(-1);
    if (deadline.count() == 0 || ms < deadline) {
      deadline = ms;
      clock_bounds = true;
    }
  }
  {
    std::lock_guard<std::mutex> lock(analysis_->mu);
    analysis_->best.Begin(version_);
  }
  const std::chrono::nanoseconds cpu_before = readCpu();
  Move move;
  move.reply = send(colour == 1 ? "genmove B" : "genmove W", deadline);
  move_cpu_ += readCpu() - cpu_before;
  {
    // The link hands over the lines written before the answer ahead of it,
    // so the whole analysis has been read by now; what comes later belongs
    // to no move.
    std::lock_guard<std::mutex> lock(analysis_->mu);
    move_comment_ = analysis_->best.Finish();
  }
  Reply& reply = move.reply;
  if (reply.Status == ReplyStatus::kOk || reply.Status == ReplyStatus::kTimeout) {
    ++genmoves_;
    move_total_ += reply.Elapsed;
    move_max_ = std::max(move_max_, reply.Elapsed);
    if (timed) {
      // A wait the clock ended is a clock run out, however the session
      // measured it (it counts from the write, the deadline from before).
      std::chrono::nanoseconds used = reply.Elapsed;
      if (reply.Status == ReplyStatus::kTimeout && clock_bounds) {
        used = std::max(used, limit + std::chrono::nanoseconds(1));
      }
      move.out_of_time = !clock_.Charge(used, margin);
    }
  }
  return move;
}

void Player::End() {
  if (ended_) return;
  ended_ = true;
  readCpu();  // the last reading the engine's process allows
  session_->End();
  // What it left running is counted to it as it is ended.
  std::chrono::nanoseconds orphans{0};
  live_->Remove(session_, &orphans);
  cpu_last_ += orphans;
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
  side.cpu_seconds = Seconds(cpu_last_);
  side.move_cpu_seconds = Seconds(move_cpu_);
  if (rules_.time.kind != TimeControl::Kind::kNone) {
    side.timed = true;
    side.time_used = Seconds(clock_.used());
    side.time_left = std::max(
        0.0, Seconds(clock_.InOvertime() ? clock_.period_left() : clock_.main_left()));
    side.clock = clock_.Describe();
  }
  return side;
}

}  // namespace botwire::match
