#include "botwire/match/game/game.h"

#include <time.h>

#include <iterator>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "botwire/match/game/game_log.h"
#include "botwire/match/game/gtp_text.h"
#include "botwire/match/game/player.h"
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
        wall_start_(std::chrono::system_clock::now()),
        board_(rules_.size, BoardRulesOf(rules_)) {}

  supervise::Task<Error> StartEngines();
  // Starts one engine into *player; its start's error in *error.
  supervise::Task<void> StartOne(std::string command, SessionOptions options,
                      std::unique_ptr<Player>* player, Error* error);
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
  // Black places a free handicap; White and the referee are told.
  supervise::Task<bool> PlaceFreeHandicap(stonerec::RecordNode* root);
  // A stone or move of the opening to every engine.
  supervise::Task<bool> PlayIntoAll(int64_t colour, Point point);

  void AddMove(int64_t colour, Point point, std::string comment);
  // After two passes: the result from the scores.
  supervise::Task<void> CountScore();
  // The board's area count with komi, as a score.
  Score AreaScore() const;
  // Asks `engine` for final_score. Returns false when the game has ended
  // (the engine failed); otherwise true, with *scored telling whether the
  // answer reads as a score.
  supervise::Task<bool> AskScore(Player* engine, Score* score, std::string* text, bool* scored);

  const GameSetup& setup_;
  const GameRules& rules_;
  supervise::LiveEngines* const live_;
  const supervise::LinkMaker& links_;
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

supervise::Task<void> Game::StartOne(std::string command, SessionOptions options,
                          std::unique_ptr<Player>* player, Error* error) {
  *error = co_await Player::Start(std::move(command), std::move(options), rules_.size,
                                  setup_.timing, live_, links_, player);
}

supervise::Task<Error> Game::StartEngines() {
  const std::tuple<const std::string*, std::unique_ptr<Player>*, GameLog::Role> engines[] = {
      {&setup_.black, &black_, GameLog::Role::kBlack},
      {&setup_.white, &white_, GameLog::Role::kWhite},
      {&setup_.referee, &referee_, GameLog::Role::kReferee}};
  // The engines start all at once, so that their spawns overlap; a start
  // that failed is told in the order above.
  Error errors[std::size(engines)];
  std::vector<supervise::Task<void>> starts;
  for (size_t i = 0; i < std::size(engines); ++i) {
    const auto& [command, player, role] = engines[i];
    if (command->empty() || Stopped()) continue;
    SessionOptions options = setup_.session;
    if (log_ != nullptr) {
      if (Error opened = log_->Open(role, &options.traffic); !opened.ok()) co_return opened;
      if (role == GameLog::Role::kReferee) referee_log_ = options.traffic;
    }
    starts.push_back(StartOne(*command, std::move(options), player, &errors[i]));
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
  for (const std::string& command : SetupCommands(rules_)) {
    for (Player* engine : engines) {
      const bool told = co_await Tell(engine, command, true);
      if (!told) co_return false;
    }
  }
  // The clock is the players' alone; the referee plays no moves.
  black_->set_kgs_time(setup_.black_kgs_time);
  white_->set_kgs_time(setup_.white_kgs_time);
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
  record_.Nodes.push_back(std::move(root));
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
    node.Comment.clear();
  }
  if (moves_ == 0 && setup_.opening->Handicap >= 2) to_move_ = -1;
  record_.Nodes = std::move(nodes);
  co_return true;
}

supervise::Task<bool> Game::PlayMove() {
  if (over_ || Stopped()) co_return false;
  if (passes_ >= 2) {
    co_await CountScore();
    co_return false;
  }
  if (rules_.max_moves > 0 && moves_ >= rules_.max_moves) {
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
  Player::Move move = co_await engine->GenMove(mover);
  const Reply& reply = move.reply;
  if (move.out_of_time) {
    if (!Stopped()) {
      if (reply.Status == ReplyStatus::kTimeout) co_await engine->End();
      Win(-mover, Reason::kTime, "T",
          reply.Command + ": ran out of time (" + engine->clock().Describe() + ")");
    }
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

Score Game::AreaScore() const {
  const stonerec::Board::Area area = board_.Count();
  const double margin = static_cast<double>(area.black - area.white) - rules_.komi;
  if (margin == 0) return Score{};
  return margin > 0 ? Score{1, margin} : Score{-1, -margin};
}

supervise::Task<void> Game::CountScore() {
  if (referee_ != nullptr) {
    Score score;
    std::string text;
    bool scored = false;
    const bool asked = co_await AskScore(referee_.get(), &score, &text, &scored);
    if (!asked) co_return;
    if (!scored) {
      NoResult("?", Reason::kNoScore, "referee final_score: " + text);
      co_return;
    }
    SetOutcome(ScoreResult(score), score.winner, Reason::kRefereeScore, "");
    co_return;
  }
  const Score area = AreaScore();
  if (rules_.scorer == Scorer::kArea) {
    SetOutcome(ScoreResult(area), area.winner, Reason::kAreaCount, "");
    co_return;
  }

  Score black, white;
  std::string black_text, white_text;
  bool black_scored = false, white_scored = false;
  const bool black_asked = co_await AskScore(black_.get(), &black, &black_text, &black_scored);
  if (!black_asked) co_return;
  const bool white_asked = co_await AskScore(white_.get(), &white, &white_text, &white_scored);
  if (!white_asked) co_return;
  const std::string both = "Black " + black_text + ", White " + white_text;
  if (black_scored && white_scored) {
    if (black == white) {
      SetOutcome(ScoreResult(black), black.winner, Reason::kScore, "");
    } else if (black.winner == white.winner && black.winner != 0) {
      SetOutcome(WinResult(black.winner, ""), black.winner, Reason::kSameWinner, both);
    } else {
      NoResult("?", Reason::kScoresDisagree, both);
    }
    co_return;
  }
  if (!black_scored && !white_scored) {
    NoResult("?", Reason::kNoScore, both);
    co_return;
  }
  const Score& one = black_scored ? black : white;
  const std::string detail = both + "; area count " + ScoreResult(area);
  if (one.winner == area.winner) {
    SetOutcome(ScoreResult(one), one.winner, Reason::kScoreAndArea, detail);
  } else {
    NoResult("?", Reason::kScoreAgainstArea, detail);
  }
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
  record_.MainTime = RecordMainTime(setup_.timing.time);
  record_.Overtime = RecordOvertime(setup_.timing.time);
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
