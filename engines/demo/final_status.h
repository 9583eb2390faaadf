// Which stones are dead at the end of a game, judged by random playouts:
// the answer behind final_status_list and the clean-up genmove.
//
// From the position, games are played out to two passes in a row, half
// with Black to move first and half with White. Their moves are random, as
// the search's playouts are, with three changes that make the judgement
// sharper near the end of a game:
// - a string of the opponent's in atari beside either of the last two
//   moves is captured at once;
// - no move puts a string of more than three stones in atari (a throw-in
//   of up to three, which spoils an eye, is still played);
// - no move is made, other than a capture, on a point that a first round
//   of kStatusPlayouts games gave to the opponent's area more often than
//   kAreaShare. Uniform play lets a stone left in a wide area of the
//   opponent's make eyes in nearly half the games, since the owner answers
//   no move of it; kept out of the owner's area, it is taken as a human
//   owner would take it, while a string with eyes of its own keeps them.
// A second round of kStatusPlayouts games with that rule is the one that
// counts. At the end of each game a point is owned by the colour of its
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

// Games per round: enough that a share is known to within 1.6% (one
// standard error at worst), so that a string whose share is 5% or more
// from a threshold is judged the same whatever the seed. Both rounds take
// 0.07 s on a crowded 19x19 board and 0.13 s on a nearly empty one.
inline constexpr int kStatusPlayouts = 1000;

// Dead when taken more often than not ("most of the time"). With the
// owner's area closed to the other side, a dead string is taken in nearly
// every game and a string with two eyes in nearly none; the strings that
// come near one half are the ones whose fate is open (a stone with room to
// live in an area nobody has closed), and the majority is the fair call
// for those.
inline constexpr double kDeadShare = 0.5;
// A point is in a colour's area when the first round gave it to that
// colour in more than this share of its games: the majority again, so
// that each point belongs to at most one side.
inline constexpr double kAreaShare = 0.5;
// A shared liberty of a seki stays empty in nearly every game; dame beside
// live strings are filled in nearly every one.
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
