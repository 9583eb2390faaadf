// Which stones are dead at the end of a game, judged by random playouts:
// the answer behind final_status_list and the clean-up genmove.
//
// From the position, kStatusPlayouts games are played out to two passes
// in a row, half with Black to move first and half with White. Their moves
// are random, as the search's playouts are, with two changes that make the
// judgement sharper near the end of a game: a string the last move left in
// atari is captured at once, and no move puts a string of more than three
// stones in atari (a throw-in of up to three that spoils an eye is still
// played). At the end of each game a point is owned by the colour of its
// stone, or, when it is empty, by the colour of every stone beside it.
//
// A string (a chain of stones) is judged whole, from its stones' shares
// added up: it is dead when the other colour owns its points in more than
// kDeadShare of the playouts. Every other string is alive, or in seki when
// it shares a liberty with a string of the other colour that is not dead
// either and that liberty ends empty and owned by neither in more than
// kSekiShare of the playouts: neither side can fill it without putting its
// own string in atari, so the playouts leave it.
//
// Pure functions of the board and the seed; any thread, each call on its
// own board.
#ifndef ENGINES_DEMO_FINAL_STATUS_H_
#define ENGINES_DEMO_FINAL_STATUS_H_

#include <cstdint>
#include <vector>

#include "engines/demo/board.h"

namespace engines::demo {

// Enough playouts that a share is known to within 1.6% (one standard
// error at worst), so that a string whose share is 5% or more from a
// threshold is judged the same whatever the seed. A full 19x19 board takes
// about a tenth of a second.
inline constexpr int kStatusPlayouts = 1000;

// Dead when taken more often than not. A string with two eyes is taken in
// almost no playout and a dead string in a closed area in almost every
// one, but a lone stone in an open area of 25 points or more is taken in
// only about 60% (random play lets it make eyes now and then) and a long
// wall beside such an area is lost in up to 20%: the middle of the range
// keeps both on the right side of it.
inline constexpr double kDeadShare = 0.5;
// A shared liberty of a seki stays empty in nearly every playout; dame
// beside live strings are filled in nearly every one.
inline constexpr double kSekiShare = 0.5;

enum class StoneStatus { kAlive, kDead, kSeki };

struct JudgedString {
  Color color = kEmpty;        // kBlack or kWhite
  std::vector<int> stones;     // its points, in increasing order
  std::vector<int> liberties;  // the empty points beside it, in increasing order
  double other_share = 0;      // how often the other colour owned it, 0..1
  StoneStatus status = StoneStatus::kAlive;
};

// Every string on `board`, ordered by its first point (the top row first).
// `seed` starts the playouts' random sequence: the same board and seed give
// the same answer.
std::vector<JudgedString> JudgeStrings(const Board& board, uint64_t seed);

}  // namespace engines::demo

#endif  // ENGINES_DEMO_FINAL_STATUS_H_
