#include "engines/demo/cleanup.h"

#include <cstddef>

namespace engines::demo {
namespace {

// The first move found on a liberty of a dead string of the opponent's,
// fewest liberties first, that is legal, repeats no position of `history`
// and puts no string of at least `min_stones` stones of `color` in atari
// (a capture never does).
int Approach(const Board& board, Color color, const std::vector<JudgedString>& strings,
             const PositionHistory* history, int min_stones) {
  int best = kPass;
  std::size_t best_liberties = 0;
  for (const JudgedString& s : strings) {
    if (s.color != Opponent(color) || s.status != StoneStatus::kDead) continue;
    if (best != kPass && s.liberties.size() >= best_liberties) continue;
    for (int p : s.liberties) {  // in increasing order
      if (board.IsLegal(color, p) && !board.SelfAtari(color, p, min_stones) &&
          (history == nullptr || !history->Repeats(board, color, p))) {
        best = p;
        best_liberties = s.liberties.size();
        break;
      }
    }
  }
  return best;
}

}  // namespace

int CleanupMove(const Board& board, Color color, const std::vector<JudgedString>& strings,
                const PositionHistory* history) {
  const int safe = Approach(board, color, strings, history, 1);
  if (safe != kPass) return safe;
  return Approach(board, color, strings, history, kCleanupSacrifice + 1);
}

}  // namespace engines::demo
