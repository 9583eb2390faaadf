// The rules every game of a match is played by: the board, komi and
// handicap, how moves are judged and who scores, and where GTP's fixed
// handicap stones stand. The board itself (stonerec::Board) applies them
// move by move; this is what the match tells it and the engines.
//
// Colours are stonerec's: 1 Black, -1 White. Points are board points (x
// from the left, y from the top, both from 0). All functions are pure and
// may be called from any thread.
#ifndef BOTWIRE_MATCH_GAME_RULES_H_
#define BOTWIRE_MATCH_GAME_RULES_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace botwire::match::game {

// How moves are judged on the match's own board when there is no referee.
// Both score by area (stones plus the empty regions bordered by one colour
// only) and forbid any repetition of a whole-board position.
enum class RuleSet {
  kChinese,      // "chinese": suicide is forbidden
  kTrompTaylor,  // "tromp-taylor": suicide is allowed
};

// What settles a game that ends in two passes without a referee once the
// players neither agree on its dead stones nor both know a clean-up phase
// (game.h).
enum class Scorer {
  kEngines,  // "engines": the players' final_score, checked as game.h says
  kArea,     // "area": the board's area count with komi, every stone alive
};

// The rules of every game of a match: what the engines are told at the
// start of a game and what the match itself enforces. A plain value; the
// command line fills it (options.h) and each game gets a copy. How long
// the engines may take is the game's timing (timing.h).
struct GameRules {
  int64_t size = 19;
  double komi = 7.5;
  int64_t handicap = 0;       // fixed_handicap stones; 0: none
  int64_t free_handicap = 0;  // place_free_handicap stones asked for; 0: none
  RuleSet rules = RuleSet::kChinese;
  Scorer scorer = Scorer::kEngines;
  int64_t max_moves = 1000;  // a game that reaches it is Void; 0: no limit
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

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_RULES_H_
