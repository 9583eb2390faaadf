#include "engines/demo/cleanup.h"

#include <cstddef>

namespace engines::demo {

int CleanupMove(const Board& board, Color color, const std::vector<JudgedString>& strings) {
  int best = kPass;
  std::size_t best_liberties = 0;
  for (const JudgedString& s : strings) {
    if (s.color != Opponent(color) || s.status != StoneStatus::kDead) continue;
    if (best != kPass && s.liberties.size() >= best_liberties) continue;
    for (int p : s.liberties) {  // in increasing order
      if (board.IsLegal(color, p) && !board.SelfAtari(color, p, 1)) {
        best = p;
        best_liberties = s.liberties.size();
        break;
      }
    }
  }
  return best;
}

}  // namespace engines::demo
