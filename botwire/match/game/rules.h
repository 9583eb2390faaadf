// The rules the match program applies itself, apart from the engines: the
// handicaps GTP's fixed placement allows and where its stones stand, how an
// engine's answer to genmove reads, how final scores read and compare, and
// the result texts of the game records.
//
// Colours are stonerec's: 1 Black, -1 White. Points are board points (x
// from the left, y from the top, both from 0). All functions are pure and
// may be called from any thread.
#ifndef BOTWIRE_MATCH_GAME_RULES_H_
#define BOTWIRE_MATCH_GAME_RULES_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/match/game/time_control.h"

namespace botwire::match {

// How moves are judged on the match's own board when there is no referee.
// Both score by area (stones plus the empty regions bordered by one colour
// only) and forbid any repetition of a whole-board position.
enum class RuleSet {
  kChinese,      // "chinese": suicide is forbidden
  kTrompTaylor,  // "tromp-taylor": suicide is allowed
};

// Who scores a game that ends in two passes without a referee.
enum class Scorer {
  kEngines,  // "engines": the players' final_score, checked as game.h says
  kArea,     // "area": the board's area count with komi
};

// The rules of every game of a match: what the engines are told at the
// start of a game and what the match itself enforces. A plain value; the
// command line fills it (options.h) and each game gets a copy.
struct GameRules {
  int64_t size = 19;
  double komi = 7.5;
  int64_t handicap = 0;       // fixed_handicap stones; 0: none
  int64_t free_handicap = 0;  // place_free_handicap stones asked for; 0: none
  RuleSet rules = RuleSet::kChinese;
  Scorer scorer = Scorer::kEngines;
  int64_t max_moves = 1000;  // a game that reaches it is Void; 0: no limit
  std::chrono::milliseconds move_time{0};         // genmove's deadline; 0: none
  std::chrono::milliseconds command_time{30000};  // every other command's
  std::chrono::milliseconds start_time{60000};    // the first command after start
  TimeControl time;                               // each player's clock; kNone: no clock
  // How far a clock may run out before its player loses (GameClock).
  std::chrono::milliseconds time_margin{0};
};

// "chinese", "tromp-taylor"; "engines", "area".
std::string_view RuleSetText(RuleSet rules);
std::string_view ScorerText(Scorer scorer);

// The most stones GTP's fixed_handicap places on a board of `size` lines:
// 9 on odd sizes from 9 to 25, 4 on 7x7 and on even sizes from 8 to 24
// (they have no centre line), and 0 (no fixed handicap at all) below 7 or
// above 25. A handicap of 1 is never allowed: it is no handicap.
int64_t MaxFixedHandicap(int64_t size);

struct Point {
  int64_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Where fixed_handicap puts `stones` stones: on the third line from the
// edge on boards below 13x13, on the fourth from 13x13 up; corners first,
// then the centre for an odd count, then the sides. Empty when the count is
// not allowed on the size (see MaxFixedHandicap). Both are the board's
// (stonerec::Board), so that the record and the board place the same stones.
std::vector<Point> FixedHandicapPoints(int64_t size, int64_t stones);

// One answer to genmove.
struct MoveAnswer {
  enum Kind { kPoint, kPass, kResign, kOffBoard, kUnreadable };
  Kind kind = kUnreadable;
  Point point;  // kPoint: a point on the board
};

// Reads a genmove answer on a board of `size` lines, in either case and
// with white space around it: "pass", "resign", or a vertex whose column
// letter ("A".."Z" without "I") and row (decimal digits, 1..size) both lie
// on the board. A vertex of that form (a letter and one to three digits)
// beyond the board is kOffBoard; anything else is kUnreadable.
MoveAnswer ReadMoveAnswer(std::string_view text, int64_t size);

// The commands that set up every engine for a game, in order: "boardsize
// N", "clear_board", "komi K" and, with a fixed handicap, "fixed_handicap
// N". (A free handicap is placed by its own exchange.)
std::vector<std::string> SetupCommands(const GameRules& rules);

// The command that tells a player the time control at set-up: GTP 2's
// time_settings, or kgs-time_settings when the engine lists it (`kgs`);
// "" when the game has no clock.
std::string TimeSetupCommand(const GameRules& rules, bool kgs);

// Whether an answer to list_commands names `command` on a line of its own
// (white space around it allowed).
bool ListsCommand(std::string_view list, std::string_view command);

// Reads the answer to "place_free_handicap N" on a board of `size` lines:
// vertices separated by white space. Fills *points and returns true when
// there are 2 to `asked` of them, each a point of the board and none
// repeated; otherwise returns false with *why: "N stones, want 2 to M",
// "VERTEX is no point of the board" (a pass included), "VERTEX twice".
bool ReadFreeHandicap(std::string_view text, int64_t size, int64_t asked,
                      std::vector<Point>* points, std::string* why);

// The GTP vertex of a point on a board of `size` lines ("D4"), or "pass"
// for (-1, -1).
std::string VertexText(Point point, int64_t size);

// A final score: the winner (1 Black, -1 White, 0 a draw) and the margin.
struct Score {
  int64_t winner = 0;
  double margin = 0;  // 0 for a draw, else above 0
  bool operator==(const Score&) const = default;
};

// Reads an answer to final_score: "B+3.5" or "W+0.5" (either case, white
// space around it allowed), "0" for a draw; a margin of 0 ("B+0") is a draw
// too. False for anything else, negative and non-finite margins included.
bool ReadScore(std::string_view text, Score* score);

// The result text of a score: "B+3.5", "W+12", "0"; the margin in its
// shortest decimal form.
std::string ScoreResult(const Score& score);

// The shortest decimal that reads back as `value` ("7.5", "0.25", "12"),
// as the match writes komi, margins and win rates.
std::string ShortestDecimal(double value);

// The result text of a win that no score decides: "B+" or "W+" and `how`
// ("R" resignation, "T" time, "F" forfeit).
std::string WinResult(int64_t winner, std::string_view how);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_GAME_RULES_H_
