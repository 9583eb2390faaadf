// The rules the match program applies itself, apart from the engines: the
// handicaps GTP's fixed placement allows and where its stones stand, how an
// engine's answer to genmove reads, how final scores read and compare, and
// the result texts of the game records.
//
// Colours are stonerec's: 1 Black, -1 White. Points are board points (x
// from the left, y from the top, both from 0). All functions are pure and
// may be called from any thread.
#ifndef BOTWIRE_MATCH_RULES_H_
#define BOTWIRE_MATCH_RULES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace botwire::match {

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
// not allowed on the size (see MaxFixedHandicap).
std::vector<Point> FixedHandicapPoints(int64_t size, int64_t stones);

// One answer to genmove.
struct MoveAnswer {
  enum Kind { kPoint, kPass, kResign, kUnreadable };
  Kind kind = kUnreadable;
  Point point;  // kPoint: a point on the board
};

// Reads a genmove answer on a board of `size` lines, in either case and
// with white space around it: "pass", "resign", or a vertex whose column
// letter ("A".."Z" without "I") and row (decimal digits, 1..size) both lie
// on the board. Anything else is kUnreadable.
MoveAnswer ReadMoveAnswer(std::string_view text, int64_t size);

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

#endif  // BOTWIRE_MATCH_RULES_H_
