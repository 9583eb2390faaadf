#include "engines/demo/playout.h"

namespace engines::demo {

int RandomMove(const Board& board, Color color, Rng& rng) {
  int n = board.EmptyCount();
  if (n == 0) return kPass;
  int start = static_cast<int>(rng.Below(static_cast<uint32_t>(n)));
  for (int i = 0; i < n; ++i) {
    int j = start + i;
    int p = board.EmptyPoint(j < n ? j : j - n);
    if (!board.IsEye(color, p) && board.IsLegal(color, p)) return p;
  }
  return kPass;
}

int Playout(Board& board, Color to_move, int passes, Rng& rng,
            std::vector<Move>* moves) {
  // Random games on a crowded board can cycle through captures; the limit
  // ends them long after any real game would have.
  int limit = 3 * board.size() * board.size();
  for (int played = 0; passes < 2 && played < limit; ++played) {
    int p = RandomMove(board, to_move, rng);
    board.Play(to_move, p);
    if (moves != nullptr) moves->push_back({p, to_move});
    passes = p == kPass ? passes + 1 : 0;
    to_move = Opponent(to_move);
  }
  return board.AreaScore();
}

}  // namespace engines::demo
