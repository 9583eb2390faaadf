// The clean-up phase's move: when the search would pass, a move that takes
// the opponent's dead stones off the board instead.
#ifndef ENGINES_DEMO_CLEANUP_H_
#define ENGINES_DEMO_CLEANUP_H_

#include <vector>

#include "engines/demo/board.h"
#include "engines/demo/final_status.h"
#include "engines/demo/position_history.h"

namespace engines::demo {

// Dead strings with one eye are taken by throwing stones into it: up to
// this many may be put in atari, when nothing safer is left.
inline constexpr int kCleanupSacrifice = 3;

// A legal move for `color` on a liberty of a string of the opponent's that
// `strings` (JudgeStrings of `board`) calls dead. A capture, or a move that
// leaves the mover's string with two liberties or more, comes first; only
// when there is none, a throw-in that puts at most kCleanupSacrifice
// stones in atari. The dead string with the fewest liberties goes first
// (of those, the first on the board), on its lowest such liberty. A move
// that gives a position `history` holds (when not null; `board` its last)
// is never chosen. kPass when there is no such move: no dead stones of the
// opponent's, or none that can be approached. Pure; any thread.
int CleanupMove(const Board& board, Color color, const std::vector<JudgedString>& strings,
                const PositionHistory* history = nullptr);

}  // namespace engines::demo

#endif  // ENGINES_DEMO_CLEANUP_H_
