// One engine in one game: its GTP session, what it says it is, and how long
// its moves took.
//
// A Player is owned by its game's flow and used by it alone. It starts its
// engine fresh (every game has engines of its own), over the link its
// game's LinkMaker makes (engine_link.h), and ends it in order when the
// game is done: End runs the link's End ("quit", a grace, SIGTERM to its
// process group, a grace, SIGKILL; always reaped) and takes it off the
// live list. Its operations are coroutines (task.h) of the game's flow:
// they suspend while the link waits for the engine, and with a blocking
// link they run to their end inside the await. A player destroyed before
// End has begun ends its engine in its destructor, blocking.
//
// Threads. A player lives in its game's flow: on a game thread with
// ThreadLinks, on its game's loop thread with LoopLinks, where it is
// made, used and destroyed. Its link's callbacks resume the game there.
// The traffic callback (and so the analysis reader below) runs on the
// link's reader thread or on the loop thread.
//
// Deadlines. Every command has one (timing.h): the first command after the start
// waits at most the start time (engines load their networks then),
// genmove the move time, or without a move time and a clock the guard
// (GenmoveGuard, 10 minutes), every other command the command time. The
// link enforces it (GTPSession's wait, or a timer of the loop) and the
// command returns kTimeout; the game then ends the engine.
// A command whose engine ends before it is answered returns kEngineEnded.
//
// Memory. Whatever the engine writes, the player keeps a bounded amount of
// it: lines of either stream are cut at kMaxEngineLine bytes (the session
// notes each cut to the traffic callback, and so to the game's log), each
// reply keeps at most kErrKeepBytes of standard error, and the analysis
// written during a genmove is read line by line as it arrives, keeping only
// its best candidate for the move's comment (move_comment.h).
//
// The clock. With a time control (GameTiming::time) a Player keeps its
// engine's clock (time_control.h), charged with each genmove's own time as
// the session measured it (from the write of the command to the read of the
// answer). genmove then waits at most what the clock allows
// (GameClock::MoveLimit, margin included), or the move time when that is
// shorter. TellTimeLeft gives the engine its time left before each genmove.
//
// CPU time. The engine's /proc/PID/stat is opened when it starts and read
// before and after each genmove (one pread each) and once more before it is
// ended: its own CPU time and that of the children it waited for. The
// orphans it leaves (live_engines.h) add theirs to the game's total when
// they are ended with it.
#ifndef BOTWIRE_MATCH_GAME_PLAYER_H_
#define BOTWIRE_MATCH_GAME_PLAYER_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "botwire/gtpsession.h"
#include "botwire/supervise/engine_link.h"
#include "botwire/supervise/live_engines.h"
#include "botwire/match/game/outcome.h"
#include "botwire/supervise/process_cpu.h"
#include "botwire/supervise/task.h"
#include "botwire/match/game/time_control.h"
#include "botwire/match/game/timing.h"

namespace botwire::match::game {

class Player {
 public:
  // The limits a session gets when `options` of Start leave them at 0 (no
  // limit). A line of 16 KiB holds an analysis line with a line of play
  // over the whole board many times over, and any answer the match asks
  // for; it also bounds each of the 10 lines of StderrTail, which go into
  // messages and results. The match reads no reply's ErrOut: the 4 KiB
  // kept are for whoever looks at one.
  static constexpr size_t kMaxEngineLine = 16 << 10;
  static constexpr size_t kErrKeepBytes = 4 << 10;

  // Starts the engine of `command` over a link of `links`, adds it to
  // `live` (LiveEngines::Start), and sends nothing; the task ends once the
  // link is made (with LoopLinks it is suspended while the process starts
  // on a spawner thread, and resumed on the loop). `options` as given, with
  // the limits above where they are 0, and its traffic callback (when set)
  // still called with every line. The engine plays on a board of `size`
  // lines, within `timing` (the player keeps a copy). `timing`, `live`,
  // `links` and `player` must stay valid until the task has ended; `live`
  // must outlive the player; `links` is copied. Errors, with nothing stored in *player:
  //   cannot start engine "CMD": TEXT         (TEXT: the link's error)
  //   the match is stopping                   (live is stopping)
  static supervise::Task<botwire::Error> Start(std::string command, SessionOptions options,
                                               int64_t size, const GameTiming& timing,
                                               supervise::LiveEngines* live,
                                               const supervise::LinkMaker& links,
                                               std::unique_ptr<Player>* player);

  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  ~Player();

  // Asks "name" and "version" and keeps the answers (a refusal leaves them
  // empty). Returns the first reply that is neither kOk nor kFailure, or
  // a kOk reply when there is none.
  supervise::Task<Reply> Introduce();

  // One command, with the start time or the command time as its deadline.
  supervise::Task<Reply> Send(std::string command);

  // How the engine hears its clock (TimeForm; the check before the first
  // game learnt it from list_commands; kGtp until set): with kKgs the time
  // control is told in KGS's form, and time_left in overtime counts
  // byo-yomi periods; with kUntold it hears nothing of it, and its clock
  // is kept and charged as any other. Before the set-up.
  void set_time_form(TimeForm form) { time_form_ = form; }

  // The set-up command that tells the engine the time control
  // (TimeSetupCommand); "" without one, or for an engine that is not told.
  std::string TimeSetup() const;

  // "time_left COLOUR SECONDS STONES" from the clock, with the command
  // time. Without a time control, for an engine that is not told, or
  // once the engine has refused
  // time_left (a refusal is no fault: the engine just does not use it),
  // sends nothing and returns a kOk reply.
  supervise::Task<Reply> TellTimeLeft(int64_t colour);

  // What a genmove came to.
  struct Move {
    Reply reply;
    // The clock ran out beyond the margin: the answer (if any) came too
    // late, or the wait ended at the clock's limit. The clock is charged.
    bool out_of_time = false;
    // The wait had neither a move time nor a clock: a timeout is the
    // guard's, which no engine loses on time.
    bool guarded = false;
  };

  // "genmove B" or "genmove W" ("kgs-genmove_cleanup B" with `cleanup`,
  // the moves of a clean-up phase, game.h), with the move time or the
  // clock's limit, whichever is shorter, or the guard without either.
  // Answers and timeouts count in the move times, on the clock and in the
  // CPU of its moves. The analysis the engine
  // writes on standard error before its answer gives MoveComment.
  // With BOTWIRE_MATCH_MOVE_TIMES set, the time the clock is charged with
  // (the session's measure of an answer or a timeout) also goes to that
  // file (move_times.h).
  supervise::Task<Move> GenMove(int64_t colour, bool cleanup = false);

  // The comment of the last GenMove (BestCandidate::Finish): its best
  // candidate, empty when it wrote none or before any GenMove.
  const std::string& MoveComment() const { return move_comment_; }

  // Ends the engine in order (see above) and removes it from the live
  // list, its orphans with it (with a LinkMaker::post, on the live list's
  // helper thread while this task waits). Idempotent.
  supervise::Task<void> End();

  // The last lines of the engine's standard error (GTPSession::StderrTail).
  std::string StderrTail() const { return link_->StderrTail(); }

  // The engine as a results line tells it; `engine` is its number in the
  // match (1 or 2).
  EngineSide Side(int64_t engine) const;

  const std::string& command() const { return command_; }
  const std::string& name() const { return name_; }
  const std::string& version() const { return version_; }
  const GameClock& clock() const { return clock_; }

 private:
  struct Analysis;

  Player(std::string command, std::unique_ptr<supervise::EngineLink> link,
         supervise::LiveEngines::Id id, std::shared_ptr<Analysis> analysis,
         const GameTiming& timing, supervise::LiveEngines* live,
         supervise::LiveEngines::Executor post)
      : command_(std::move(command)),
        link_(std::move(link)),
        id_(id),
        analysis_(std::move(analysis)),
        timing_(timing),
        live_(live),
        post_(std::move(post)),
        clock_(timing.time) {}

  // Reads the engine's CPU time into cpu_last_ (kept when it cannot be
  // read) and returns it.
  std::chrono::nanoseconds readCpu();

  // The deadline of a command that would get `deadline`: the start time
  // for the first.
  std::chrono::milliseconds deadlineOf(std::chrono::milliseconds deadline);

  const std::string command_;
  std::unique_ptr<supervise::EngineLink> link_;
  const supervise::LiveEngines::Id id_;
  // Fed by the session's traffic callback, from the standard-error reader;
  // shared with that callback, which may outlive the player.
  const std::shared_ptr<Analysis> analysis_;
  const GameTiming timing_;
  supervise::LiveEngines* const live_;
  const supervise::LiveEngines::Executor post_;  // null: orphans are ended in the game's flow
  bool ended_ = false;  // End has begun
  bool first_ = true;  // no command sent yet: the next gets the start time
  std::string name_, version_;
  int64_t genmoves_ = 0;
  std::chrono::nanoseconds move_total_{0}, move_max_{0};
  std::string move_comment_;
  GameClock clock_;
  TimeForm time_form_ = TimeForm::kGtp;
  bool time_left_refused_ = false;
  supervise::ProcessCpu cpu_;
  std::chrono::nanoseconds cpu_last_{0};   // the latest reading
  std::chrono::nanoseconds move_cpu_{0};   // CPU during its genmoves
};

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_PLAYER_H_
