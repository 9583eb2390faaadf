// The GTP words of a game, both ways: the set-up commands the rules make,
// and how the engines' answers read (genmove's move, place_free_handicap's
// stones, final_score's score, list_commands' list), with the vertex text
// of a board point.
//
// Colours are stonerec's: 1 Black, -1 White. Points are board points
// (rules.h). All functions are pure and may be called from any thread.
#ifndef BOTWIRE_MATCH_GAME_GTP_TEXT_H_
#define BOTWIRE_MATCH_GAME_GTP_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/match/game/outcome.h"
#include "botwire/match/game/rules.h"

namespace botwire::match::game {

// The commands that set up every engine for a game, in order: "boardsize
// N", "clear_board", "komi K" and, with a fixed handicap, "fixed_handicap
// N". (A free handicap is placed by its own exchange, the clock by
// TimeSetupCommand.)
std::vector<std::string> SetupCommands(const GameRules& rules);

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

// Reads a list of points on a board of `size` lines, as final_status_list
// and fixed_handicap answer them: vertices separated by white space (line
// feeds included), in any order and case; an empty text is an empty list.
// Fills *points, sorted (by y, then x) and without repeats, and returns true
// when every word is a point of the board; false, with *points unchanged,
// otherwise (a pass included).
bool ReadPointList(std::string_view text, int64_t size, std::vector<Point>* points);

// The vertices of `points` on a board of `size` lines, separated by
// blanks ("D4 Q16"), or "none" for no points.
std::string PointListText(const std::vector<Point>& points, int64_t size);

// The GTP vertex of a point on a board of `size` lines ("D4"), or "pass"
// for (-1, -1).
std::string VertexText(Point point, int64_t size);

// Reads an answer to final_score: "B+3.5" or "W+0.5" (either case, white
// space around it allowed), "0" for a draw; a margin of 0 ("B+0") is a draw
// too. False for anything else, negative and non-finite margins included.
bool ReadScore(std::string_view text, Score* score);

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_GTP_TEXT_H_
