#include "botwire/match/game/game.h"

#include <time.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "botwire/match/game/game_log.h"
#include "botwire/match/game/gtp_text.h"
#include "botwire/match/game/player.h"
#include "botwire/match/game/scoring.h"
#include "textutil/time_text.h"
#include "stonerec/board.h"

namespace botwire::match::game {
namespace {

using Clock = std::chrono::steady_clock;

// "COMMAND: TEXT", how a failed command is kept with the game.
std::string Detail(const Reply& reply) { return reply.Command + ": " + reply.Text; }

// The detail of an engine that ended or broke down, with the last lines it
// wrote on standard error ("Could not open weights file"), which often say
// why: "genmove B: exit status 1; standard error: LINE | LINE".
std::string WithStderrTail(std::string detail, const std::string& tail) {
  std::string lines;
  size_t start = 0;
  while (start < tail.size()) {
    size_t end = tail.find('\n', start);
    if (end == std::string::npos) end = tail.size();
    std::string_view line(tail.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      if (!lines.empty()) lines += " | ";
      lines += line;
    }
    start = end + 1;
  }
  return lines.empty() ? detail : detail + "; standard error: " + lines;
}

std::string LocalTime(std::chrono::system_clock::time_point at, const char* format) {
  const time_t seconds = std::chrono::system_clock::to_time_t(at);
  tm local{};
  localtime_r(&seconds, &local);
  char buf[64];
  const size_t n = strftime(buf, sizeof buf, format, &local);
  return std::string(buf, n);
}

// A player whose engine never started.
EngineSide Unstarted(int64_t engine, const std::string& command) {
  EngineSide side;
  side.engine = engine;
  side.command = command;
  return side;
}

std::string PlayText(int64_t colour, const std::string& vertex) {
  return (colour == 1 ? "play B " : "play W ") + vertex;
}

// The reason a move the board refuses gives the mover's loss.
Reason ReasonOfMoveError(stonerec::MoveError error) {
  switch (error) {
    case stonerec::MoveError::kOccupied:
      return Reason::kOccupied;
    case stonerec::MoveError::kSuicide:
      return Reason::kSuicide;
    case stonerec::MoveError::kKo:
      return Reason::kKo;
    case stonerec::MoveError::kSuperko:
      return Reason::kSuperko;
    default:
      return Reason::kOffBoard;
  }
}

// The reason a failed reply gives, for a command that is not genmove.
Reason ReasonOfFailure(ReplyStatus status) {
  switch (status) {
    case ReplyStatus::kEngineEnded:
      return Reason::kEngineEnded;
    case ReplyStatus::kTimeout:
      return Reason::kNoAnswer;
    case ReplyStatus::kOutputEnded:
      return Reason::kOutputEnded;
    case ReplyStatus::kBadAnswer:
      return Reason::kBadAnswer;
    default:
      return Reason::kEngineError;
  }
}

// The most moves of a clean-up phase: room to take every dead stone off
// a crowded board.
int64_t CleanupMoves(int64_t size) { return size * size; }

// The timing of a player: the game's, with its own clock if it has one.
GameTiming TimingOf(const GameTiming& game, const PlayerSetup& own) {
  GameTiming timing = game;
  if (own.time) timing.time = *own.time;
  return timing;
}

stonerec::BoardRules BoardRulesOf(const GameRules& rules) {
  stonerec::BoardRules board;
  board.suicide_allowed = rules.rules == RuleSet::kTrompTaylor;
  board.positional_superko = true;
  return board;
}

class Game {
 public:
  Game(const GameSetup& setup, supervise::LiveEngines* live, const supervise::LinkMaker& links,
       const GameLog* log)
      : setup_(setup),
        rules_(setup.rules),
        live_(live),
        links_(links),
        log_(log),
        black_timing_(TimingOf(setup.timing, setup.black_own)),
        white_timing_(TimingOf(setup.timing, setup.white_own)),
        wall_start_(std::chrono::system_clock::now()),
        board_(rules_.size, BoardRulesOf(rules_)) {}

  supervise::Task<Error> StartEngines();
  // Starts one engine into *player, within `timing`; its start's error in
  // *error.
  supervise::Task<void> StartOne(std::string command, SessionOptions options,
                                 const GameTiming& timing, std::unique_ptr<Player>* player,
                                 Error* error);
  supervise::Task<bool> SetUpBoard();
  supervise::Task<bool> PlayOpening();
  supervise::Task<bool> PlayMove();
  // Ends every engine started, in order.
  supervise::Task<void> EndEngines();
  // After EndEngines: the game as it ended.
  PlayedGame Finish();

 private:
  Player* Of(int64_t colour) { return colour == 1 ? black_.get() : white_.get(); }
  int64_t ColourOf(const Player* engine) const { return engine == black_.get() ? 1 : -1; }
  std::string Who(const Player* engine) const {
    return engine == referee_.get() ? "referee" : engine == black_.get() ? "Black" : "White";
  }

  // The endings. The first one sets the outcome; later calls change
  // nothing. Win: a win that no score decides; NoResult: no winner.
  void SetOutcome(std::string result, int64_t winner, Reason reason, std::string detail);
  void Win(int64_t winner, Reason reason, std::string_view how, std::string detail) {
    SetOutcome(WinResult(winner, how), winner, reason, std::move(detail));
  }
  void NoResult(std::string result, Reason reason, std::string detail) {
    SetOutcome(std::move(result), 0, reason, std::move(detail));
  }
  // Ends the game as interrupted when the match is stopping.
  bool Stopped();
  void Note(const std::string& note) {
    if (referee_log_) referee_log_('#', note);
    if (setup_.log_note) setup_.log_note(note);
  }
  // Ends the game over a command that `engine` did not answer well: a
  // player loses and is ended, the referee makes the game Void. A refusal
  // (kFailure) of a set-up command makes it Void whoever refused.
  supervise::Task<void> Failed(Player* engine, Reply reply, bool setup);

  // Sends `command` to `engine` (null: nothing to do); true when it was
  // answered well, otherwise the game has ended.
  supervise::Task<bool> Tell(Player* engine, std::string command, bool setup);
  // Compares `engine`'s answer to fixed_handicap with the board's stones,
  // as sets; an engine that placed others gets clear_board, komi and
  // set_free_handicap with the board's. Returns true when it plays the
  // board's stones, otherwise the game has ended (Void, handicap placement
  // differs, when it refused them).
  supervise::Task<bool> MatchHandicap(Player* engine, const std::string& answer);
  // Black places a free handicap; White and the referee are told.
  supervise::Task<bool> PlaceFreeHandicap(stonerec::RecordNode* root);
  // A stone or move of the opening to every engine.
  supervise::Task<bool> PlayIntoAll(int64_t colour, Point point);

  void AddMove(int64_t colour, Point point, std::string comment);
  // After two passes (of either phase) or at the clean-up's limit: the
  // result, as game.h lists the steps. Returns true when the game goes on
  // in a clean-up phase; otherwise it has ended.
  supervise::Task<bool> CountScore();
  // Ends the game as `verdict` says, keeping its count for the record.
  void Settle(Verdict verdict);
  // Asks both players for final_status_list dead into dead_ (a refusal is
  // no fault). False when the game has ended.
  supervise::Task<bool> AskDeadLists();
  // Whether both players list kgs-genmove_cleanup in *know. False when the
  // game has ended.
  supervise::Task<bool> BothKnowCleanup(bool* know);
  // Both players' final_score. False when the game has ended.
  supervise::Task<bool> AskScores(EngineScore* black, EngineScore* white);
  // Asks `engine` for final_score. Returns false when the game has ended
  // (the engine failed); otherwise true, with *scored telling whether the
  // answer reads as a score.
  supervise::Task<bool> AskScore(Player* engine, Score* score, std::string* text, bool* scored);

  const GameSetup& setup_;
  const GameRules& rules_;
  supervise::LiveEngines* const live_;
  const supervise::LinkMaker& links_;
  const GameLog* const log_;  // null without -log-dir
  // The players' timings: the game's, with each one's own clock.
  const GameTiming black_timing_, white_timing_;
  // The referee's log, for the notes of the board where the referee judged
  // otherwise; empty without -log-dir or a referee.
  GameLog::Traffic referee_log_;
  const std::chrono::system_clock::time_point wall_start_;
  const Clock::time_point start_ = Clock::now();
  std::unique_ptr<Player> black_, white_, referee_;

  // The game as the match sees it. With a referee it may take a move the
  // board refuses; the board then stops following (and is used for
  // nothing, as the referee scores).
  stonerec::Board board_;
  bool board_follows_ = true;
  int64_t handicap_placed_ = 0;  // the record's HA

  int64_t to_move_ = 1;
  int64_t passes_ = 0;  // passes in a row, the last move's included
  int64_t moves_ = 0;
  // The clean-up phase: moves asked with kgs-genmove_cleanup, from the
  // move cleanup_start_ on, at most CleanupMoves(size) of them.
  bool cleanup_ = false;
  int64_t cleanup_start_ = 0;
  DeadList dead_[2];  // Black's, White's
  // The count the result came from, if any: the territory the record's
  // last node marks and the dead stones its comment names.
  std::vector<stonerec::RecordStone> marks_;
  std::vector<Point> marked_dead_;
  bool over_ = false;
  GameOutcome outcome_;
  stonerec::GameRecord record_;
};

supervise::Task<void> Game::StartOne(std::string command, SessionOptions options,
                                     const GameTiming& timing, std::unique_ptr<Player>* player,
                                     Error* error) {
  *error = co_await Player::Start(std::move(command), std::move(options), rules_.size, timing,
                                  live_, links_, player);
}

supervise::Task<Error> Game::StartEngines() {
  static const PlayerSetup kNoOwn;
  const std::tuple<const std::string*, std::unique_ptr<Player>*, GameLog::Role,
                   const PlayerSetup*, const GameTiming*>
      engines[] = {
          {&setup_.black, &black_, GameLog::Role::kBlack, &setup_.black_own, &black_timing_},
          {&setup_.white, &white_, GameLog::Role::kWhite, &setup_.white_own, &white_timing_},
          {&setup_.referee, &referee_, GameLog::Role::kReferee, &kNoOwn, &setup_.timing}};
  // The engines start all at once, so that their spawns overlap; a start
  // that failed is told in the order above.
  Error errors[std::size(engines)];
  std::vector<supervise::Task<void>> starts;
  for (size_t i = 0; i < std::size(engines); ++i) {
    const auto& [command, player, role, own, timing] = engines[i];
    if (command->empty() || Stopped()) continue;
    SessionOptions options = setup_.session;
    if (!own->dir.empty()) options.client.working_directory = own->dir;
    options.client.extra_environment.insert(options.client.extra_environment.end(),
                                            own->env.begin(), own->env.end());
    if (log_ != nullptr) {
      if (Error opened = log_->Open(role, &options.traffic); !opened.ok()) co_return opened;
      if (role == GameLog::Role::kReferee) referee_log_ = options.traffic;
    }
    starts.push_back(StartOne(*command, std::move(options), *timing, player, &errors[i]));
  }
  supervise::WhenAll all(std::move(starts));
  co_await all;
  for (const Error& started : errors) {
    if (started.ok()) continue;
    if (Stopped()) co_return Error();
    co_return started;  // the players already started end with this game
  }
  Player* const players[] = {black_.get(), white_.get(), referee_.get()};
  for (Player* engine : players) {
    if (engine == nullptr || over_) continue;
    Reply reply = co_await engine->Introduce();
    if (reply.Status != ReplyStatus::kOk) co_await Failed(engine, std::move(reply), false);
  }
  co_return Error();
}

supervise::Task<bool> Game::SetUpBoard() {
  if (over_) co_return false;
  Player* const engines[] = {black_.get(), white_.get(), referee_.get()};
  std::vector<std::pair<Player*, std::string>> placed;  // fixed_handicap's answers
  for (const std::string& command : SetupCommands(rules_)) {
    for (Player* engine : engines) {
      if (engine == nullptr) continue;
      Reply reply = co_await engine->Send(command);
      if (reply.Status != ReplyStatus::kOk) {
        co_await Failed(engine, std::move(reply), true);
        co_return false;
      }
      if (command.starts_with("fixed_handicap ")) placed.emplace_back(engine, reply.Text);
    }
  }
  for (auto& [engine, answer] : placed) {
    const bool same = co_await MatchHandicap(engine, answer);
    if (!same) co_return false;
  }
  // The clock is the players' alone; the referee plays no moves.
  black_->set_time_form(setup_.black_time_form);
  white_->set_time_form(setup_.white_time_form);
  Player* const players[] = {black_.get(), white_.get()};
  for (Player* engine : players) {
    std::string time = engine->TimeSetup();
    if (time.empty()) continue;
    const bool told = co_await Tell(engine, std::move(time), true);
    if (!told) co_return false;
  }
  stonerec::RecordNode root;
  for (const Point& p : FixedHandicapPoints(rules_.size, rules_.handicap)) {
    root.Setup.push_back({1, p.x, p.y});
    board_.Place(1, p.x, p.y);
  }
  handicap_placed_ = rules_.handicap;
  if (rules_.free_handicap > 0) {
    const bool placed = co_await PlaceFreeHandicap(&root);
    if (!placed) co_return false;
  }
  if (handicap_placed_ > 0) to_move_ = -1;
  // Last, each player's own commands: they may change what the set-up
  // chose (an engine's parameters, its komi).
  const std::pair<Player*, const PlayerSetup*> own[] = {{black_.get(), &setup_.black_own},
                                                        {white_.get(), &setup_.white_own}};
  for (const auto& [engine, setup] : own) {
    for (const std::string& command : setup->gtp) {
      const bool told = co_await Tell(engine, command, true);
      if (!told) co_return false;
    }
  }
  record_.Nodes.push_back(std::move(root));
  co_return true;
}

supervise::Task<bool> Game::MatchHandicap(Player* engine, const std::string& answer) {
  const std::vector<Point> board = FixedHandicapPoints(rules_.size, rules_.handicap);
  // In ReadPointList's order, to compare as sets.
  std::vector<Point> board_set = board;
  std::sort(board_set.begin(), board_set.end(),
            [](const Point& a, const Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  std::vector<Point> its;
  const bool read = ReadPointList(answer, rules_.size, &its);
  // An engine that names no stones tells nothing to compare.
  if (read && (its.empty() || its == board_set)) co_return true;
  const std::string stones = PointListText(board, rules_.size);
  const std::string lists = Who(engine) + " placed " +
                            (read ? PointListText(its, rules_.size) : "\"" + answer + "\"") +
                            ", the board " + stones;
  if (setup_.log_note) setup_.log_note("board: " + lists + "; set up again");
  GameRules plain = rules_;
  plain.handicap = 0;
  std::vector<std::string> commands = SetupCommands(plain);
  commands.erase(commands.begin());  // the board size stands
  commands.push_back("set_free_handicap " + stones);
  for (std::string& command : commands) {
    Reply reply = co_await engine->Send(command);
    if (reply.Status == ReplyStatus::kOk) continue;
    if (reply.Status == ReplyStatus::kFailure) {
      if (!Stopped()) NoResult("Void", Reason::kHandicapDiffers, lists + "; " + Detail(reply));
    } else {
      co_await Failed(engine, std::move(reply), true);
    }
    co_return false;
  }
  co_return true;
}

supervise::Task<bool> Game::PlaceFreeHandicap(stonerec::RecordNode* root) {
  std::string command = "place_free_handicap " + std::to_string(rules_.free_handicap);
  Reply placed = co_await black_->Send(std::move(command));
  if (placed.Status != ReplyStatus::kOk) {
    co_await Failed(black_.get(), std::move(placed), true);
    co_return false;
  }
  std::vector<Point> points;
  std::string why;
  if (!ReadFreeHandicap(placed.Text, rules_.size, rules_.free_handicap, &points, &why)) {
    Win(-1, Reason::kBadHandicap, "F", Detail(placed) + " (" + why + ")");
    co_return false;
  }
  std::string told = "set_free_handicap";
  for (const Point& p : points) {
    told += " " + VertexText(p, rules_.size);
    root->Setup.push_back({1, p.x, p.y});
    board_.Place(1, p.x, p.y);
  }
  const bool white_told = co_await Tell(white_.get(), told, true);
  if (!white_told) co_return false;
  const bool referee_told = co_await Tell(referee_.get(), told, true);
  if (!referee_told) co_return false;
  handicap_placed_ = static_cast<int64_t>(points.size());
  co_return true;
}

supervise::Task<bool> Game::PlayOpening() {
  if (over_) co_return false;
  if (setup_.opening == nullptr) co_return true;
  std::vector<stonerec::RecordNode> nodes = setup_.opening->Nodes;
  if (nodes.empty()) nodes.emplace_back();
  for (stonerec::RecordNode& node : nodes) {
    for (const stonerec::RecordStone& stone : node.Setup) {
      const bool played = co_await PlayIntoAll(stone.C, {stone.X, stone.Y});
      if (!played) co_return false;
      board_.Place(static_cast<int>(stone.C), stone.X, stone.Y);
    }
    if (node.C != 0) {
      const bool played = co_await PlayIntoAll(node.C, {node.X, node.Y});
      if (!played) co_return false;
      // The openings were checked on a board when they were read.
      board_.Play(static_cast<int>(node.C), node.X, node.Y);
      ++moves_;
      passes_ = node.X == -1 ? passes_ + 1 : 0;
      to_move_ = -node.C;
    }
  }
  // The opening's comments (LoadOpenings gives only the one where it ends)
  // stay in the record; what the game adds to that node later is added
  // below it.
  if (moves_ == 0 && setup_.opening->Handicap >= 2) to_move_ = -1;
  record_.Nodes = std::move(nodes);
  co_return true;
}

supervise::Task<bool> Game::PlayMove() {
  if (over_ || Stopped()) co_return false;
  // A clean-up phase ends at two passes or at its own limit; -max-moves
  // no longer applies then.
  if (passes_ >= 2 || (cleanup_ && moves_ - cleanup_start_ >= CleanupMoves(rules_.size))) {
    const bool goes_on = co_await CountScore();
    if (!goes_on) co_return false;
  }
  if (!cleanup_ && rules_.max_moves > 0 && moves_ >= rules_.max_moves) {
    NoResult("Void", Reason::kMoveLimit, "");
    co_return false;
  }

  const int64_t mover = to_move_;
  Player* const engine = Of(mover);
  Reply told = co_await engine->TellTimeLeft(mover);
  if (told.Status != ReplyStatus::kOk) {
    co_await Failed(engine, std::move(told), false);
    co_return false;
  }
  Player::Move move = co_await engine->GenMove(mover, cleanup_);
  const Reply& reply = move.reply;
  if (move.out_of_time) {
    if (!Stopped()) {
      if (reply.Status == ReplyStatus::kTimeout) co_await engine->End();
      Win(-mover, Reason::kTime, "T",
          reply.Command + ": ran out of time (" + engine->clock().Describe() + ")");
    }
    co_return false;
  }
  if (reply.Status == ReplyStatus::kTimeout && move.guarded) {
    co_await Failed(engine, reply, false);  // no answer
    co_return false;
  }
  if (reply.Status == ReplyStatus::kTimeout) {
    if (!Stopped()) {
      co_await engine->End();
      Win(-mover, Reason::kTime, "T", Detail(reply));
    }
    co_return false;
  }
  if (reply.Status != ReplyStatus::kOk) {
    co_await Failed(engine, reply, false);
    co_return false;
  }
  const MoveAnswer answer = ReadMoveAnswer(reply.Text, rules_.size);
  if (answer.kind == MoveAnswer::kResign) {
    Win(-mover, Reason::kResignation, "R", "");
    co_return false;
  }
  if (answer.kind == MoveAnswer::kUnreadable || answer.kind == MoveAnswer::kOffBoard) {
    Win(-mover,
        answer.kind == MoveAnswer::kOffBoard ? Reason::kOffBoard : Reason::kUnreadableMove, "F",
        Detail(reply));
    co_return false;
  }
  const Point point = answer.point;
  const stonerec::MoveError verdict =
      board_follows_ ? board_.Check(static_cast<int>(mover), point.x, point.y)
                     : stonerec::MoveError::kOk;

  const std::string play = PlayText(mover, VertexText(point, rules_.size));
  if (referee_ != nullptr) {
    // The referee alone judges; the board only follows while it agrees.
    Reply judged = co_await referee_->Send(play);
    if (judged.Status == ReplyStatus::kFailure) {
      if (board_follows_ && verdict == stonerec::MoveError::kOk) {
        Note("board: " + play + " would be legal");
      }
      Win(-mover, Reason::kIllegalMove, "F", Detail(judged));
      co_return false;
    }
    if (judged.Status != ReplyStatus::kOk) {
      co_await Failed(referee_.get(), std::move(judged), false);
      co_return false;
    }
    if (verdict != stonerec::MoveError::kOk) {
      Note("board: " + play +
           " would be refused: " + std::string(stonerec::MoveErrorText(verdict)));
      board_follows_ = false;
    }
  } else if (verdict != stonerec::MoveError::kOk) {
    Win(-mover, ReasonOfMoveError(verdict), "F",
        reply.Command + ": " + VertexText(point, rules_.size) + " (" +
            std::string(stonerec::MoveErrorText(verdict)) + ")");
    co_return false;
  }
  if (board_follows_) board_.Play(static_cast<int>(mover), point.x, point.y);

  Player* const other = Of(-mover);
  Reply taken = co_await other->Send(play);
  if (taken.Status == ReplyStatus::kFailure) {
    Win(mover, Reason::kRefusedLegalMove, "F", Detail(taken));
    co_return false;
  }
  if (taken.Status != ReplyStatus::kOk) {
    co_await Failed(other, std::move(taken), false);
    co_return false;
  }

  AddMove(mover, point, engine->MoveComment());
  record_.Nodes.back().TimeLeft = engine->clock().RecordTimeLeft();
  record_.Nodes.back().OvertimeLeft = engine->clock().RecordOvertimeLeft();
  to_move_ = -mover;
  co_return true;
}

void Game::Settle(Verdict verdict) {
  SetOutcome(std::move(verdict.result), verdict.winner, verdict.reason,
             std::move(verdict.detail));
  outcome_.warning = std::move(verdict.warning);
  marks_ = std::move(verdict.territory);
  marked_dead_ = std::move(verdict.dead);
}

supervise::Task<bool> Game::AskDeadLists() {
  for (int64_t colour : {1, -1}) {
    Player* const engine = Of(colour);
    Reply reply = co_await engine->Send("final_status_list dead");
    if (reply.Status != ReplyStatus::kOk && reply.Status != ReplyStatus::kFailure) {
      co_await Failed(engine, std::move(reply), false);
      co_return false;
    }
    dead_[colour == 1 ? 0 : 1] =
        ReadDeadList(reply.Status == ReplyStatus::kFailure, reply.Text, rules_.size);
  }
  co_return true;
}

supervise::Task<bool> Game::BothKnowCleanup(bool* know) {
  *know = true;
  for (Player* engine : {black_.get(), white_.get()}) {
    Reply reply = co_await engine->Send("list_commands");
    if (reply.Status == ReplyStatus::kFailure) {
      *know = false;
      continue;
    }
    if (reply.Status != ReplyStatus::kOk) {
      co_await Failed(engine, std::move(reply), false);
      co_return false;
    }
    *know = *know && ListsCommand(reply.Text, "kgs-genmove_cleanup");
  }
  co_return true;
}

supervise::Task<bool> Game::CountScore() {
  if (referee_ != nullptr) {
    Score score;
    std::string text;
    bool scored = false;
    const bool asked = co_await AskScore(referee_.get(), &score, &text, &scored);
    if (!asked) co_return false;
    if (!scored) {
      NoResult("?", Reason::kNoScore, "referee final_score: " + text);
      co_return false;
    }
    SetOutcome(ScoreResult(score), score.winner, Reason::kRefereeScore, "");
    co_return false;
  }
  const bool listed = co_await AskDeadLists();
  if (!listed) co_return false;
  const CountedBoard at{board_, rules_, handicap_placed_};
  const DeadList& black_dead = dead_[0];
  const DeadList& white_dead = dead_[1];
  if (rules_.scorer == Scorer::kArea && rules_.rules == RuleSet::kTrompTaylor) {
    Settle(CountStanding(at, black_dead, white_dead, Reason::kAreaCount));
    co_return false;
  }

  EngineScore black, white;
  bool asked_scores = false;
  if (cleanup_ && passes_ >= 2) {
    Settle(CountStanding(at, black_dead, white_dead, Reason::kAfterCleanup));
    co_return false;
  }
  // After a clean-up that reached its limit, what follows it decides.
  if (!cleanup_) {
    if (ListsAgree(black_dead, white_dead)) {
      Verdict counted = CountWithout(at, black_dead.points, Reason::kDeadAgreed);
      if (!black_dead.points.empty()) {
        Settle(std::move(counted));
        co_return false;
      }
      // Some engines list no dead stones whatever the board holds: an
      // empty list counts only when both engines' scores say the same.
      const bool got = co_await AskScores(&black, &white);
      if (!got) co_return false;
      asked_scores = true;
      if (black.read && white.read && ScoreResult(black.score) == counted.result &&
          ScoreResult(white.score) == counted.result) {
        Settle(std::move(counted));
        co_return false;
      }
    }
    bool cleanup = false;
    const bool known = co_await BothKnowCleanup(&cleanup);
    if (!known) co_return false;
    if (cleanup) {
      cleanup_ = true;
      cleanup_start_ = moves_;
      passes_ = 0;
      std::string& comment = record_.Nodes.back().Comment;
      comment += std::string(comment.empty() ? "" : "\n") +
                 "clean-up: dead stones disputed (Black " + black_dead.text + ", White " +
                 white_dead.text + ")";
      co_return true;
    }
  }
  if (rules_.scorer == Scorer::kArea) {
    Settle(CountStanding(at, black_dead, white_dead, Reason::kAreaCount));
    co_return false;
  }
  if (!asked_scores) {
    const bool got = co_await AskScores(&black, &white);
    if (!got) co_return false;
  }
  Settle(SettleByScores(at, black_dead, white_dead, black, white));
  co_return false;
}

supervise::Task<bool> Game::AskScores(EngineScore* black, EngineScore* white) {
  const bool black_asked =
      co_await AskScore(black_.get(), &black->score, &black->text, &black->read);
  if (!black_asked) co_return false;
  const bool white_asked =
      co_await AskScore(white_.get(), &white->score, &white->text, &white->read);
  co_return white_asked;
}

supervise::Task<bool> Game::AskScore(Player* engine, Score* score, std::string* text,
                                     bool* scored) {
  Reply reply = co_await engine->Send("final_score");
  if (reply.Status != ReplyStatus::kOk && reply.Status != ReplyStatus::kFailure) {
    co_await Failed(engine, std::move(reply), false);
    co_return false;
  }
  *text = reply.Status == ReplyStatus::kOk ? reply.Text : "? " + reply.Text;
  *scored = reply.Status == ReplyStatus::kOk && ReadScore(reply.Text, score);
  co_return true;
}

supervise::Task<void> Game::EndEngines() {
  // Every engine ends here, whatever the game came to, all at once: their
  // quits, graces and exits overlap (on blocking links, one after another).
  std::vector<supervise::Task<void>> ends;
  for (Player* engine : {black_.get(), white_.get(), referee_.get()}) {
    if (engine != nullptr) ends.push_back(engine->End());
  }
  supervise::WhenAll all(std::move(ends));
  co_await all;
}

PlayedGame Game::Finish() {
  if (!over_) NoResult("Void", Reason::kInterrupted, "");

  GameOutcome& o = outcome_;
  o.game = setup_.game;
  o.pairing = setup_.pairing;
  const int64_t white_engine = setup_.white_engine;
  o.black = black_ ? black_->Side(setup_.black_engine) : Unstarted(setup_.black_engine, setup_.black);
  o.white = white_ ? white_->Side(white_engine) : Unstarted(white_engine, setup_.white);
  o.black.alias = setup_.black_alias;
  o.white.alias = setup_.white_alias;
  if (!setup_.black_own.name.empty()) o.black.name = setup_.black_own.name;
  if (!setup_.white_own.name.empty()) o.white.name = setup_.white_own.name;
  if (setup_.black_own.time) o.black.own_time = TimeControlText(black_timing_.time);
  if (setup_.white_own.time) o.white.own_time = TimeControlText(white_timing_.time);
  o.referee_command = setup_.referee;
  if (referee_) {
    o.referee_name = referee_->name();
    o.referee_version = referee_->version();
  }
  o.moves = moves_;
  o.started = textutil::UtcTimestamp(wall_start_);
  o.seconds = std::chrono::duration<double>(Clock::now() - start_).count();

  record_.Application = setup_.application;
  record_.Black = EngineName(o.black);
  record_.White = EngineName(o.white);
  record_.Date = LocalTime(wall_start_, "%Y-%m-%d");
  record_.Result = o.result;
  record_.Size = rules_.size;
  record_.Komi = rules_.komi;
  record_.Handicap = handicap_placed_;
  record_.Rules = rules_.rules == RuleSet::kChinese ? "Chinese" : "Tromp-Taylor";
  if (record_.Nodes.empty()) record_.Nodes.emplace_back();
  stonerec::RecordNode& last = record_.Nodes.back();
  record_.Territory = std::move(marks_);
  if (!marked_dead_.empty() || !o.warning.empty()) {
    const std::string said =
        marked_dead_.empty() ? o.warning : "dead: " + PointListText(marked_dead_, rules_.size);
    last.Comment += (last.Comment.empty() ? "" : "\n") + said;
  }
  // SGF has one TM and OT for both players: with time odds the root's
  // comment tells each clock instead.
  if (black_timing_.time == white_timing_.time) {
    record_.MainTime = RecordMainTime(black_timing_.time);
    record_.Overtime = RecordOvertime(black_timing_.time);
  } else {
    std::string& comment = record_.Nodes.front().Comment;
    const auto clock = [](const TimeControl& tc) {
      return tc.kind == TimeControl::Kind::kNone ? std::string("none") : TimeControlText(tc);
    };
    comment = "clocks: Black " + clock(black_timing_.time) + ", White " +
              clock(white_timing_.time) + (comment.empty() ? "" : "\n") + comment;
  }
  if (record_.Nodes.empty()) record_.Nodes.emplace_back();
  return PlayedGame{std::move(outcome_), std::move(record_)};
}

void Game::SetOutcome(std::string result, int64_t winner, Reason reason, std::string detail) {
  if (over_) return;
  over_ = true;
  outcome_.result = std::move(result);
  outcome_.winner = winner;
  outcome_.reason = reason;
  outcome_.detail = std::move(detail);
}

bool Game::Stopped() {
  if (!live_->Stopping()) return false;
  NoResult("Void", Reason::kInterrupted, "");
  return true;
}

supervise::Task<void> Game::Failed(Player* engine, Reply reply, bool setup) {
  if (Stopped()) co_return;
  if (setup && reply.Status == ReplyStatus::kFailure) {
    NoResult("Void", Reason::kSetupRefused, Who(engine) + " " + Detail(reply));
    co_return;
  }
  // An engine that did not answer, or cannot be understood, is ended now:
  // nothing it says later can count. What it last wrote on standard error
  // goes with the reason.
  std::string detail = Detail(reply);
  if (reply.Status != ReplyStatus::kFailure) {
    co_await engine->End();
    detail = WithStderrTail(std::move(detail), engine->StderrTail());
  }
  if (engine == referee_.get()) {
    NoResult("Void", Reason::kRefereeError, detail);
    co_return;
  }
  Win(-ColourOf(engine), ReasonOfFailure(reply.Status), "F", detail);
}

supervise::Task<bool> Game::Tell(Player* engine, std::string command, bool setup) {
  if (engine == nullptr) co_return true;
  Reply reply = co_await engine->Send(std::move(command));
  if (reply.Status == ReplyStatus::kOk) co_return true;
  co_await Failed(engine, std::move(reply), setup);
  co_return false;
}

supervise::Task<bool> Game::PlayIntoAll(int64_t colour, Point point) {
  const std::string play = PlayText(colour, VertexText(point, rules_.size));
  Player* const engines[] = {black_.get(), white_.get(), referee_.get()};
  for (Player* engine : engines) {
    if (engine == nullptr) continue;
    Reply reply = co_await engine->Send(play);
    if (reply.Status == ReplyStatus::kOk) continue;
    if (Stopped()) co_return false;
    if (reply.Status == ReplyStatus::kFailure) {
      NoResult("Void", Reason::kOpeningRefused, Who(engine) + " " + Detail(reply));
    } else {
      co_await Failed(engine, std::move(reply), false);
    }
    co_return false;
  }
  co_return true;
}

void Game::AddMove(int64_t colour, Point point, std::string comment) {
  stonerec::RecordNode node;
  node.C = colour;
  node.X = point.x;
  node.Y = point.y;
  node.Comment = std::move(comment);
  record_.Nodes.push_back(std::move(node));
  ++moves_;
  passes_ = point.x == -1 ? passes_ + 1 : 0;
}

}  // namespace

supervise::Task<Error> PlayGame(const GameSetup& setup, supervise::LiveEngines* live,
                                const supervise::LinkMaker& links, PlayedGame* played) {
  std::unique_ptr<GameLog> log;
  if (!setup.log_dir.empty()) {
    log = std::make_unique<GameLog>(setup.log_dir, setup.log_run, setup.game);
  }
  Game game(setup, live, links, log.get());
  Error started = co_await game.StartEngines();
  if (started.ok()) {
    const bool set_up = co_await game.SetUpBoard();
    if (set_up) {
      const bool opened = co_await game.PlayOpening();
      if (opened) {
        for (;;) {
          const bool more = co_await game.PlayMove();
          if (!more) break;
        }
      }
    }
  }
  co_await game.EndEngines();
  if (!started.ok()) co_return started;
  *played = game.Finish();
  co_return Error();
}

}  // namespace botwire::match::game
