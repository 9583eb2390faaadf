#include "botwire/match/game/player.h"

#include <algorithm>
#include <utility>

#include "base/mutex.h"
#include "botwire/match/game/move_comment.h"
#include "botwire/match/game/move_times.h"

namespace botwire::match::game {
namespace {

double Seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// The engine's standard error reaches the best candidate from the link's
// reader while the game's flow waits for genmove; the lock is held only
// while one line is read.
struct Player::Analysis {
  explicit Analysis(int64_t size) : best(size) {}
  Mutex mu;
  BestCandidate best GUARDED_BY(mu);
};

namespace {

// Waits for LiveEngines::Start, whose `done` runs inside the call
// (ThreadLinks) or later, in the game's flow (LoopLinks).
class StartAwaiter
    : public supervise::link_internal::CallbackAwaiter<supervise::LiveEngines::Started> {
 public:
  StartAwaiter(supervise::LiveEngines* live, std::string_view command,
               const SessionOptions& options, const supervise::LinkMaker& links)
      : live_(live), command_(command), options_(options), links_(links) {}
  bool await_suspend(std::coroutine_handle<> awaiting) {
    return suspendOn(awaiting, [this](supervise::LiveEngines::StartCallback done) {
      live_->Start(command_, options_, links_, std::move(done));
    });
  }

 private:
  supervise::LiveEngines* const live_;
  const std::string_view command_;
  const SessionOptions& options_;
  const supervise::LinkMaker& links_;
};

}  // namespace

supervise::Task<Error> Player::Start(std::string command, SessionOptions options, int64_t size,
                                     const GameTiming& timing, supervise::LiveEngines* live,
                                     const supervise::LinkMaker& links,
                                     std::unique_ptr<Player>* player) {
  if (options.max_line == 0) options.max_line = kMaxEngineLine;
  if (options.err_keep_bytes == 0) options.err_keep_bytes = kErrKeepBytes;
  auto analysis = std::make_shared<Analysis>(size);
  options.traffic = [analysis, traffic = std::move(options.traffic)](char stream,
                                                                     std::string_view line) {
    if (traffic) traffic(stream, line);
    if (stream != '!') return;
    MutexLock lock(&analysis->mu);
    analysis->best.Line(line);
  };
  supervise::LiveEngines::Started started = co_await StartAwaiter(live, command, options, links);
  if (!started.error.ok()) {
    if (live->Stopping()) co_return Error::Failure("the match is stopping");
    co_return Error::Failure("cannot start engine \"" + command + "\": " + started.error.text());
  }
  player->reset(new Player(command, std::move(started.link), started.id, std::move(analysis),
                           timing, live, links.post));
  // Without /proc the engine just shows no CPU time.
  (*player)->cpu_.Open((*player)->link_->pid());
  (*player)->readCpu();
  co_return Error();
}

Player::~Player() {
  if (ended_) return;
  // A game that ended without End (it never does): the link's destructor
  // ends the engine and reaps it, then its orphans go, in this flow.
  live_->Detach(id_);
  link_.reset();
  live_->Remove(id_);
}

supervise::Task<Reply> Player::Introduce() {
  const std::pair<const char*, std::string*> asked[] = {{"name", &name_},
                                                        {"version", &version_}};
  for (const auto& each : asked) {
    std::string word = each.first;
    Reply reply = co_await Send(std::move(word));
    if (reply.Status == ReplyStatus::kOk) {
      *each.second = reply.Text;
    } else if (reply.Status != ReplyStatus::kFailure) {
      co_return reply;
    }
  }
  co_return Reply{};
}

std::chrono::milliseconds Player::deadlineOf(std::chrono::milliseconds deadline) {
  if (!first_) return deadline;
  first_ = false;
  return timing_.start_time;
}

supervise::Task<Reply> Player::Send(std::string command) {
  const std::chrono::milliseconds deadline = deadlineOf(timing_.command_time);
  Reply reply = co_await supervise::AwaitReply(link_.get(), command, deadline);
  co_return reply;
}

std::string Player::TimeSetup() const { return TimeSetupCommand(timing_.time, time_form_); }

supervise::Task<Reply> Player::TellTimeLeft(int64_t colour) {
  if (time_form_ == TimeForm::kUntold || time_left_refused_) co_return Reply{};
  std::string command =
      clock_.TimeLeftCommand(colour == 1 ? "B" : "W", time_form_ == TimeForm::kKgs);
  if (command.empty()) co_return Reply{};
  Reply reply = co_await Send(std::move(command));
  if (reply.Status == ReplyStatus::kFailure) {
    time_left_refused_ = true;
    co_return Reply{};
  }
  co_return reply;
}

std::chrono::nanoseconds Player::readCpu() {
  cpu_.Read(&cpu_last_);
  return cpu_last_;
}

supervise::Task<Player::Move> Player::GenMove(int64_t colour, bool cleanup) {
  const bool timed = timing_.time.kind != TimeControl::Kind::kNone;
  const std::chrono::nanoseconds margin = timing_.time_margin;
  std::chrono::milliseconds deadline = timing_.move_time;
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
  Move move;
  if (!timed && deadline.count() == 0) {
    deadline = GenmoveGuard(timing_);
    move.guarded = true;
  }
  {
    MutexLock lock(&analysis_->mu);
    analysis_->best.Begin(version_);
  }
  const std::chrono::nanoseconds cpu_before = readCpu();
  std::string command = cleanup ? "kgs-genmove_cleanup " : "genmove ";
  command += colour == 1 ? "B" : "W";
  const std::chrono::milliseconds waited = deadlineOf(deadline);
  Reply got = co_await supervise::AwaitReply(link_.get(), command, waited);
  move.reply = std::move(got);
  // A descendant that left the engine's tree takes its time with it: a
  // reading can go down, and a move never counts less than nothing.
  move_cpu_ += std::max(readCpu() - cpu_before, std::chrono::nanoseconds(0));
  {
    // The link hands over the lines written before the answer ahead of it,
    // so the whole analysis has been read by now; what comes later belongs
    // to no move.
    MutexLock lock(&analysis_->mu);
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
      NoteMoveTime(link_->pid(), used);
    } else {
      NoteMoveTime(link_->pid(), reply.Elapsed);
    }
  }
  co_return move;
}

namespace {

// Waits for LiveEngines::RemoveLater, whose completion comes through
// `post`; the orphans' CPU time.
class RemovalAwaiter {
 public:
  RemovalAwaiter(supervise::LiveEngines* live, supervise::LiveEngines::Id id,
                 supervise::LiveEngines::Executor post)
      : live_(live), id_(id), post_(std::move(post)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    live_->RemoveLater(id_, post_, [this, awaiting](std::chrono::nanoseconds cpu) {
      cpu_ = cpu;
      awaiting.resume();
    });
  }
  std::chrono::nanoseconds await_resume() const { return cpu_; }

 private:
  supervise::LiveEngines* const live_;
  const supervise::LiveEngines::Id id_;
  const supervise::LiveEngines::Executor post_;
  std::chrono::nanoseconds cpu_{0};
};

}  // namespace

supervise::Task<void> Player::End() {
  if (ended_) co_return;
  ended_ = true;
  readCpu();  // the last reading the engine's process allows
  std::string exit = co_await supervise::AwaitEnd(link_.get());
  (void)exit;
  // What it left running is counted to it as it is ended.
  std::chrono::nanoseconds orphans{0};
  if (post_) {
    orphans = co_await RemovalAwaiter(live_, id_, post_);
  } else {
    live_->Remove(id_, &orphans);
  }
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
  if (timing_.time.kind != TimeControl::Kind::kNone) {
    side.timed = true;
    side.time_used = Seconds(clock_.used());
    side.time_left = std::max(
        0.0, Seconds(clock_.InOvertime() ? clock_.period_left() : clock_.main_left()));
    side.clock = clock_.Describe();
  }
  return side;
}

}  // namespace botwire::match::game
