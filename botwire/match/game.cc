#include "botwire/match/game.h"

#include <time.h>

#include <memory>
#include <utility>

#include "botwire/match/move_comment.h"
#include "botwire/match/player.h"
#include "botwire/match/results.h"
#include "botwire/match/rules.h"

namespace botwire::match {
namespace {

using gtpcommand::Error;
using Clock = std::chrono::steady_clock;

// "COMMAND: TEXT", how a failed command is kept with the game.
std::string Detail(const Reply& reply) { return reply.Command + ": " + reply.Text; }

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

class Game {
 public:
  Game(const GameSetup& setup, LiveEngines* live)
      : setup_(setup), live_(live), wall_start_(std::chrono::system_clock::now()) {}

  Error StartEngines();
  bool SetUpBoard();
  bool PlayOpening();
  bool PlayMove();
  PlayedGame Finish();

 private:
  Player* Of(int64_t colour) { return colour == 1 ? black_.get() : white_.get(); }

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
  // Ends the game over a command that player `colour` did not answer well.
  void PlayerFailed(int64_t colour, const Reply& reply);

  // Sends `command` to player `colour`; true when it was answered well,
  // otherwise the game has ended.
  bool Tell(int64_t colour, const std::string& command);
  bool TellReferee(const std::string& command);
  // A stone or move of the opening to every engine.
  bool PlayIntoAll(int64_t colour, Point point);

  void AddMove(int64_t colour, Point point, std::string comment);
  // After two passes: the result from the final scores.
  void CountScore();
  // Reads the answer of `engine` to final_score; false (the game ended) if
  // there is none to read.
  bool AskScore(Player* engine, const std::string& who, Score* score, std::string* text);

  const GameSetup& setup_;
  LiveEngines* const live_;
  const std::chrono::system_clock::time_point wall_start_;
  const Clock::time_point start_ = Clock::now();
  std::unique_ptr<Player> black_, white_, referee_;

  int64_t to_move_ = 1;
  int64_t passes_ = 0;  // passes in a row, the last move's included
  int64_t moves_ = 0;
  bool over_ = false;
  GameOutcome outcome_;
  stonerec::GameRecord record_;
};

Error Game::StartEngines() {
  const std::pair<const std::string*, std::unique_ptr<Player>*> engines[] = {
      {&setup_.black, &black_}, {&setup_.white, &white_}, {&setup_.referee, &referee_}};
  for (const auto& [command, player] : engines) {
    if (command->empty() || Stopped()) continue;
    if (Error started = Player::Start(*command, setup_.session, live_, player); !started.ok()) {
      if (Stopped()) return Error();
      return started;  // the players already started end with this game
    }
  }
  return Error();
}

bool Game::SetUpBoard() {
  if (over_) return false;
  std::vector<std::string> commands = {"boardsize " + std::to_string(setup_.size), "clear_board",
                                       "komi " + ShortestDecimal(setup_.komi)};
  if (setup_.handicap > 0) commands.push_back("fixed_handicap " + std::to_string(setup_.handicap));
  for (const std::string& command : commands) {
    if (!Tell(1, command) || !Tell(-1, command) || !TellReferee(command)) return false;
  }

  stonerec::RecordNode root;
  for (const Point& p : FixedHandicapPoints(setup_.size, setup_.handicap)) {
    root.Setup.push_back({1, p.x, p.y});
  }
  if (setup_.handicap > 0) to_move_ = -1;
  record_.Nodes.push_back(std::move(root));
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
    }
    if (node.C != 0) {
      if (!PlayIntoAll(node.C, {node.X, node.Y})) return false;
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
  if (setup_.max_moves > 0 && moves_ >= setup_.max_moves) {
    NoResult("Void", Reason::kMoveLimit, "");
    return false;
  }

  const int64_t mover = to_move_;
  const Reply reply = Of(mover)->GenMove(mover, setup_.move_time);
  if (reply.Status == ReplyStatus::kTimeout) {
    if (!Stopped()) Win(-mover, Reason::kTime, "T", Detail(reply));
    return false;
  }
  if (reply.Status != ReplyStatus::kOk) {
    PlayerFailed(mover, reply);
    return false;
  }
  const MoveAnswer answer = ReadMoveAnswer(reply.Text, setup_.size);
  if (answer.kind == MoveAnswer::kResign) {
    Win(-mover, Reason::kResignation, "R", "");
    return false;
  }
  if (answer.kind == MoveAnswer::kUnreadable) {
    Win(-mover, Reason::kIllegalMove, "F", Detail(reply));
    return false;
  }

  // The referee judges the move first; without one, the other player does.
  const std::string play = PlayText(mover, VertexText(answer.point, setup_.size));
  if (referee_ != nullptr) {
    const Reply judged = referee_->Send(play);
    if (judged.Status == ReplyStatus::kFailure) {
      Win(-mover, Reason::kIllegalMove, "F", Detail(judged));
      return false;
    }
    if (judged.Status != ReplyStatus::kOk) {
      if (!Stopped()) NoResult("Void", Reason::kRefereeError, Detail(judged));
      return false;
    }
  }
  const Reply taken = Of(-mover)->Send(play);
  if (taken.Status == ReplyStatus::kFailure && referee_ == nullptr) {
    Win(-mover, Reason::kIllegalMove, "F", Detail(taken));
    return false;
  }
  if (taken.Status != ReplyStatus::kOk) {
    PlayerFailed(-mover, taken);
    return false;
  }

  AddMove(mover, answer.point, MoveComment(reply.ErrOut, setup_.size));
  to_move_ = -mover;
  return true;
}

void Game::CountScore() {
  Score score;
  std::string text;
  if (referee_ != nullptr) {
    if (!AskScore(referee_.get(), "referee", &score, &text)) return;
  } else {
    Score black, white;
    std::string black_text, white_text;
    if (!AskScore(black_.get(), "Black", &black, &black_text) ||
        !AskScore(white_.get(), "White", &white, &white_text)) {
      return;
    }
    if (!(black == white)) {
      NoResult("?", Reason::kScoresDisagree, "Black " + black_text + ", White " + white_text);
      return;
    }
    score = black;
  }
  SetOutcome(ScoreResult(score), score.winner, Reason::kScore, "");
}

bool Game::AskScore(Player* engine, const std::string& who, Score* score, std::string* text) {
  const Reply reply = engine->Send("final_score");
  if (reply.Status != ReplyStatus::kOk) {
    if (!Stopped()) NoResult("?", Reason::kNoScore, who + " " + Detail(reply));
    return false;
  }
  if (!ReadScore(reply.Text, score)) {
    NoResult("?", Reason::kNoScore, who + " " + Detail(reply));
    return false;
  }
  *text = reply.Text;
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
  const int64_t white_engine = 3 - setup_.black_engine;
  o.black = black_ ? black_->Side(setup_.black_engine) : Unstarted(setup_.black_engine, setup_.black);
  o.white = white_ ? white_->Side(white_engine) : Unstarted(white_engine, setup_.white);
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
  record_.Size = setup_.size;
  record_.Komi = setup_.komi;
  record_.Handicap = setup_.handicap;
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

void Game::PlayerFailed(int64_t colour, const Reply& reply) {
  if (Stopped()) return;
  const Reason reason =
      reply.Status == ReplyStatus::kEngineEnded ? Reason::kEngineEnded : Reason::kEngineError;
  Win(-colour, reason, "F", Detail(reply));
}

bool Game::Tell(int64_t colour, const std::string& command) {
  const Reply reply = Of(colour)->Send(command);
  if (reply.Status == ReplyStatus::kOk) return true;
  PlayerFailed(colour, reply);
  return false;
}

bool Game::TellReferee(const std::string& command) {
  if (referee_ == nullptr) return true;
  const Reply reply = referee_->Send(command);
  if (reply.Status == ReplyStatus::kOk) return true;
  if (!Stopped()) NoResult("Void", Reason::kRefereeError, Detail(reply));
  return false;
}

bool Game::PlayIntoAll(int64_t colour, Point point) {
  const std::string play = PlayText(colour, VertexText(point, setup_.size));
  for (Player* engine : {black_.get(), white_.get(), referee_.get()}) {
    if (engine == nullptr) continue;
    const Reply reply = engine->Send(play);
    if (reply.Status == ReplyStatus::kOk) continue;
    if (Stopped()) return false;
    if (reply.Status == ReplyStatus::kFailure) {
      NoResult("Void", Reason::kOpeningRefused, Detail(reply));
    } else if (engine == referee_.get()) {
      NoResult("Void", Reason::kRefereeError, Detail(reply));
    } else {
      PlayerFailed(engine == black_.get() ? 1 : -1, reply);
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
  Game game(setup, live);
  if (Error started = game.StartEngines(); !started.ok()) return started;
  if (game.SetUpBoard() && game.PlayOpening()) {
    while (game.PlayMove()) {
    }
  }
  *played = game.Finish();
  return Error();
}

}  // namespace botwire::match
