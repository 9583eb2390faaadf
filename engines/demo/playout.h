// Random playouts: both sides play uniformly chosen legal moves that do not
// fill their own eyes, until two passes in a row or a move limit, and the
// final position is scored by area.
#ifndef ENGINES_DEMO_PLAYOUT_H_
#define ENGINES_DEMO_PLAYOUT_H_

#include <vector>

#include "engines/demo/board.h"
#include "engines/demo/rng.h"

namespace engines::demo {

// A move of a game, a board point or kPass.
struct Move {
  int point;
  Color color;
};

// A uniformly chosen start, then the first legal point in the board's list
// of empty points that is not an eye of `color`; kPass when there is none.
int RandomMove(const Board& board, Color color, Rng& rng);

// Plays `board` out from `to_move`, with `passes` passes just played (0, 1
// or 2; at 2 nothing is played). Returns the final area score, black minus
// white, without komi. `board` is left in the final position, and the moves
// played, passes too, are appended to `moves` unless it is null.
int Playout(Board& board, Color to_move, int passes, Rng& rng,
            std::vector<Move>* moves = nullptr);

}  // namespace engines::demo

#endif  // ENGINES_DEMO_PLAYOUT_H_
