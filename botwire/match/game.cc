#include "botwire/match/game.h"

#include <time.h>

#include <memory>
#include <tuple>
#include <utility>

#include "botwire/match/game_log.h"
#include "botwire/match/player.h"
#include "botwire/match/results.h"
#include "stonerec/board.h"

namespace botwire::match {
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

stonerec::BoardRules BoardRulesOf(const GameRules& rules) {
  stonerec::BoardRules board;
  board.suicide_allowed = rules.rules == RuleSet::kTrompTaylor;
  board.positional_superko = true;
  return board;
}

class Game {
 public:
  Game(const GameSetup& setup, LiveEngines* live, const GameLog* log)
      : setup_(setup),
        rules_(setup.rules),
        live_(live),
        log_(log),
        wall_start_(std::chrono::system_clock::now()),
        board_(rules_.size, BoardRulesOf(rules_)) {}

  Error StartEngines();
  bool SetUpBoard();
  bool PlayOpening();
  bool PlayMove();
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
  void Failed(Player* engine, const Reply& reply, bool setup);

  // Sends `command` to `engine` (null: nothing to do); true when it was
  // answered well, otherwise the game has ended.
  bool Tell(Player* engine, const std::string& command, bool setup);
  // Black places a free handicap; White and the referee are told.
  bool PlaceFreeHandicap(stonerec::RecordNode* root);
  // A stone or move of the opening to every engine.
  bool PlayIntoAll(int64_t colour, Point point);

  void AddMove(int64_t colour, Point point, std::string comment);
  // After two passes: the result from the scores.
  void CountScore();
  // The board's area count with komi, as a score.
  Score AreaScore() const;
  // Asks `engine` for final_score. Returns false when the game has ended
  // (the engine failed); otherwise true, with *scored telling whether the
  // answer reads as a score.
  bool AskScore(Player* engine, Score* score, std::string* text, bool* scored);

  const GameSetup& setup_;
  const GameRules& rules_;
  LiveEngines* const live_;
  const GameLog* const log_;  // null without -log-dir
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
  bool over_ = false;
  GameOutcome outcome_;
  stonerec::GameRecord record_;
};

Error Game::StartEngines() {
  const std::tuple<const std::string*, std::unique_ptr<Player>*, GameLog::Role> engines[] = {
      {&setup_.black, &black_, GameLog::Role::kBlack},
      {&setup_.white, &white_, GameLog::Role::kWhite},
      {&setup_.referee, &referee_, GameLog::Role::kReferee}};
  for (const auto& [command, player, role] : engines) {
    if (command->empty() || Stopped()) continue;
    SessionOptions options = setup_.session;
    if (log_ != nullptr) {
      if (Error opened = log_->Open(role, &options.traffic); !opened.ok()) return opened;
      if (role == GameLog::Role::kReferee) referee_log_ = options.traffic;
    }
    if (Error started = Player::Start(*command, options, rules_, live_, player); !started.ok()) {
      if (Stopped()) return Error();
      return started;  // the players already started end with this game
    }
  }
  for (Player* engine : {black_.get(), white_.get(), referee_.get()}) {
    if (engine == nullptr || over_) continue;
    if (const Reply reply = engine->Introduce(); reply.Status != ReplyStatus::kOk) {
      Failed(engine, reply, false);
    }
  }
  return Error();
}

bool Game::SetUpBoard() {
  if (over_) return false;
  for (const std::string& command : SetupCommands(rules_)) {
    for (Player* engine : {black_.get(), white_.get(), referee_.get()}) {
      if (!Tell(engine, command, true)) return false;
    }
  }
  // The clock is the players' alone; the referee plays no moves.
  black_->set_kgs_time(setup_.black_kgs_time);
  white_->set_kgs_time(setup_.white_kgs_time);
  for (Player* engine : {black_.get(), white_.get()}) {
    if (const std::string told = engine->TimeSetup(); !told.empty() && !Tell(engine, told, true)) {
      return false;
    }
  }
  stonerec::RecordNode root;
  for (const Point& p : FixedHandicapPoints(rules_.size, rules_.handicap)) {
    root.Setup.push_back({1, p.x, p.y});
    board_.Place(1, p.x, p.y);
  }
  handicap_placed_ = rules_.handicap;
  if (rules_.free_handicap > 0 && !PlaceFreeHandicap(&root)) return false;
  if (handicap_placed_ > 0) to_move_ = -1;
  record_.Nodes.push_back(std::move(root));
  return true;
}

bool Game::PlaceFreeHandicap(stonerec::RecordNode* root) {
  const Reply placed = black_->Send("place_free_handicap " + std::to_string(rules_.free_handicap));
  if (placed.Status != ReplyStatus::kOk) {
    Failed(black_.get(), placed, true);
    return false;
  }
  std::vector<Point> points;
  std::string why;
  if (!ReadFreeHandicap(placed.Text, rules_.size, rules_.free_handicap, &points, &why)) {
    Win(-1, Reason::kBadHandicap, "F", Detail(placed) + " (" + why + ")");
    return false;
  }
  std::string told = "set_free_handicap";
  for (const Point& p : points) {
    told += " " + VertexText(p, rules_.size);
    root->Setup.push_back({1, p.x, p.y});
    board_.Place(1, p.x, p.y);
  }
  if (!Tell(white_.get(), told, true) || !Tell(referee_.get(), told, true)) return false;
  handicap_placed_ = static_cast<int64_t>(points.size());
  return true;
}

bool Game::PlayOpening() {
  if (over_) return false;
  if (setup_.opening == nullptr) return true;
  std::vector<stonerec::RecordNode> nodes = setup_.opening->Nodes;
  if (nodes.empty()) nodes.emplace_back();
  for (stonerec::RecordNode& node : nodes) {
    for (const stonerec::RecordStone& stone : node.Setup) {
      if (!PlayIntoAll(stone.C, {stone.X, stone.Y})) return false;
      board_.Place(static_cast<int>(stone.C), stone.X, stone.Y);
    }
    if (node.C != 0) {
      if (!PlayIntoAll(node.C, {node.X, node.Y})) return false;
      // The openings were checked on a board when they were read.
      board_.Play(static_cast<int>(node.C), node.X, node.Y);
      ++moves_;
      passes_ = node.X == -1 ? passes_ + 1 : 0;
      to_move_ = -node.C;
    }
    node.Comment.clear();
  }
  if (moves_ == 0 && setup_.opening->Handicap >= 2) to_move_ = -1;
  record_.Nodes = std::move(nodes);
  return true;
}

bool Game::PlayMove() {
  if (over_ || Stopped()) return false;
  if (passes_ >= 2) {
    CountScore();
    return false;
  }
  if (rules_.max_moves > 0 && moves_ >= rules_.max_moves) {
    NoResult("Void", Reason::kMoveLimit, "");
    return false;
  }

  const int64_t mover = to_move_;
  Player* const engine = Of(mover);
  if (const Reply told = engine->TellTimeLeft(mover); told.Status != ReplyStatus::kOk) {
    Failed(engine, told, false);
    return false;
  }
  const Player::Move move = engine->GenMove(mover);
  const Reply& reply = move.reply;
  if (move.out_of_time) {
    if (!Stopped()) {
      if (reply.Status == ReplyStatus::kTimeout) engine->End();
      Win(-mover, Reason::kTime, "T",
          reply.Command + ": ran out of time (" + engine->clock().Describe() + ")");
    }
    return false;
  }
  if (reply.Status == ReplyStatus::kTimeout) {
    if (!Stopped()) {
      engine->End();
      Win(-mover, Reason::kTime, "T", Detail(reply));
    }
    return false;
  }
  if (reply.Status != ReplyStatus::kOk) {
    Failed(engine, reply, false);
    return false;
  }
  const MoveAnswer answer = ReadMoveAnswer(reply.Text, rules_.size);
  if (answer.kind == MoveAnswer::kResign) {
    Win(-mover, Reason::kResignation, "R", "");
    return false;
  }
  if (answer.kind == MoveAnswer::kUnreadable || answer.kind == MoveAnswer::kOffBoard) {
    Win(-mover,
        answer.kind == MoveAnswer::kOffBoard ? Reason::kOffBoard : Reason::kUnreadableMove, "F",
        Detail(reply));
    return false;
  }
  const Point point = answer.point;
  const stonerec::MoveError verdict =
      board_follows_ ? board_.Check(static_cast<int>(mover), point.x, point.y)
                     : stonerec::MoveError::kOk;

  const std::string play = PlayText(mover, VertexText(point, rules_.size));
  if (referee_ != nullptr) {
    // The referee alone judges; the board only follows while it agrees.
    const Reply judged = referee_->Send(play);
    if (judged.Status == ReplyStatus::kFailure) {
      if (board_follows_ && verdict == stonerec::MoveError::kOk) {
        Note("board: " + play + " would be legal");
      }
      Win(-mover, Reason::kIllegalMove, "F", Detail(judged));
      return false;
    }
    if (judged.Status != ReplyStatus::kOk) {
      Failed(referee_.get(), judged, false);
      return false;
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
    return false;
  }
  if (board_follows_) board_.Play(static_cast<int>(mover), point.x, point.y);

  const Reply taken = Of(-mover)->Send(play);
  if (taken.Status == ReplyStatus::kFailure) {
    Win(mover, Reason::kRefusedLegalMove, "F", Detail(taken));
    return false;
  }
  if (taken.Status != ReplyStatus::kOk) {
    Failed(Of(-mover), taken, false);
    return false;
  }

  AddMove(mover, point, engine->MoveComment());
  record_.Nodes.back().TimeLeft = engine->clock().RecordTimeLeft();
  record_.Nodes.back().OvertimeLeft = engine->clock().RecordOvertimeLeft();
  to_move_ = -mover;
  return true;
}

Score Game::AreaScore() const {
  const stonerec::Board::Area area = board_.Count();
  const double margin = static_cast<double>(area.black - area.white) - rules_.komi;
  if (margin == 0) return Score{};
  return margin > 0 ? Score{1, margin} : Score{-1, -margin};
}

void Game::CountScore() {
  if (referee_ != nullptr) {
    Score score;
    std::string text;
    bool scored = false;
    if (!AskScore(referee_.get(), &score, &text, &scored)) return;
    if (!scored) {
      NoResult("?", Reason::kNoScore, "referee final_score: " + text);
      return;
    }
    SetOutcome(ScoreResult(score), score.winner, Reason::kRefereeScore, "");
    return;
  }
  const Score area = AreaScore();
  if (rules_.scorer == Scorer::kArea) {
    SetOutcome(ScoreResult(area), area.winner, Reason::kAreaCount, "");
    return;
  }

  Score black, white;
  std::string black_text, white_text;
  bool black_scored = false, white_scored = false;
  if (!AskScore(black_.get(), &black, &black_text, &black_scored) ||
      !AskScore(white_.get(), &white, &white_text, &white_scored)) {
    return;
  }
  const std::string both = "Black " + black_text + ", White " + white_text;
  if (black_scored && white_scored) {
    if (black == white) {
      SetOutcome(ScoreResult(black), black.winner, Reason::kScore, "");
    } else if (black.winner == white.winner && black.winner != 0) {
      SetOutcome(WinResult(black.winner, ""), black.winner, Reason::kSameWinner, both);
    } else {
      NoResult("?", Reason::kScoresDisagree, both);
    }
    return;
  }
  if (!black_scored && !white_scored) {
    NoResult("?", Reason::kNoScore, both);
    return;
  }
  const Score& one = black_scored ? black : white;
  const std::string detail = both + "; area count " + ScoreResult(area);
  if (one.winner == area.winner) {
    SetOutcome(ScoreResult(one), one.winner, Reason::kScoreAndArea, detail);
  } else {
    NoResult("?", Reason::kScoreAgainstArea, detail);
  }
}

bool Game::AskScore(Player* engine, Score* score, std::string* text, bool* scored) {
  const Reply reply = engine->Send("final_score");
  if (reply.Status != ReplyStatus::kOk && reply.Status != ReplyStatus::kFailure) {
    Failed(engine, reply, false);
    return false;
  }
  *text = reply.Status == ReplyStatus::kOk ? reply.Text : "? " + reply.Text;
  *scored = reply.Status == ReplyStatus::kOk && ReadScore(reply.Text, score);
  return true;
}

PlayedGame Game::Finish() {
  // Every engine ends here, in order, whatever the game came to.
  for (Player* engine : {black_.get(), white_.get(), referee_.get()}) {
    if (engine != nullptr) engine->End();
  }
  if (!over_) NoResult("Void", Reason::kInterrupted, "");

  GameOutcome& o = outcome_;
  o.game = setup_.game;
  o.pairing = setup_.pairing;
  const int64_t white_engine = setup_.white_engine;
  o.black = black_ ? black_->Side(setup_.black_engine) : Unstarted(setup_.black_engine, setup_.black);
  o.white = white_ ? white_->Side(white_engine) : Unstarted(white_engine, setup_.white);
  o.black.alias = setup_.black_alias;
  o.white.alias = setup_.white_alias;
  o.referee_command = setup_.referee;
  if (referee_) {
    o.referee_name = referee_->name();
    o.referee_version = referee_->version();
  }
  o.moves = moves_;
  o.started = UtcTimestamp(wall_start_);
  o.seconds = std::chrono::duration<double>(Clock::now() - start_).count();

  record_.Application = setup_.application;
  record_.Black = EngineName(o.black);
  record_.White = EngineName(o.white);
  record_.Date = LocalTime(wall_start_, "%Y-%m-%d");
  record_.Result = o.result;
  record_.Size = rules_.size;
  record_.Komi = rules_.komi;
  record_.Handicap = handicap_placed_;
  record_.MainTime = RecordMainTime(rules_.time);
  record_.Overtime = RecordOvertime(rules_.time);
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

void Game::Failed(Player* engine, const Reply& reply, bool setup) {
  if (Stopped()) return;
  if (setup && reply.Status == ReplyStatus::kFailure) {
    NoResult("Void", Reason::kSetupRefused, Who(engine) + " " + Detail(reply));
    return;
  }
  // An engine that did not answer, or cannot be understood, is ended now:
  // nothing it says later can count. What it last wrote on standard error
  // goes with the reason.
  std::string detail = Detail(reply);
  if (reply.Status != ReplyStatus::kFailure) {
    engine->End();
    detail = WithStderrTail(std::move(detail), engine->StderrTail());
  }
  if (engine == referee_.get()) {
    NoResult("Void", Reason::kRefereeError, detail);
    return;
  }
  Win(-ColourOf(engine), ReasonOfFailure(reply.Status), "F", detail);
}

bool Game::Tell(Player* engine, const std::string& command, bool setup) {
  if (engine == nullptr) return true;
  const Reply reply = engine->Send(command);
  if (reply.Status == ReplyStatus::kOk) return true;
  Failed(engine, reply, setup);
  return false;
}

bool Game::PlayIntoAll(int64_t colour, Point point) {
  const std::string play = PlayText(colour, VertexText(point, rules_.size));
  for (Player* engine : {black_.get(), white_.get(), referee_.get()}) {
    if (engine == nullptr) continue;
    const Reply reply = engine->Send(play);
    if (reply.Status == ReplyStatus::kOk) continue;
    if (Stopped()) return false;
    if (reply.Status == ReplyStatus::kFailure) {
      NoResult("Void", Reason::kOpeningRefused, Who(engine) + " " + Detail(reply));
    } else {
      Failed(engine, reply, false);
    }
    return false;
  }
  return true;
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

Error PlayGame(const GameSetup& setup, LiveEngines* live, PlayedGame* played) {
  std::unique_ptr<GameLog> log;
  if (!setup.log_dir.empty()) log = std::make_unique<GameLog>(setup.log_dir, setup.game);
  Game game(setup, live, log.get());
  if (Error started = game.StartEngines(); !started.ok()) return started;
  if (game.SetUpBoard() && game.PlayOpening()) {
    while (game.PlayMove()) {
    }
  }
  *played = game.Finish();
  return Error();
}

}  // namespace botwire::match
