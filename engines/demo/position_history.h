// The whole-board positions a game has held, so that the engine never
// chooses a move that gives one of them again (the match forbids any
// repetition, whoever is to move).
//
// Positions are kept by a 64-bit Zobrist hash of their stones. Two
// positions that share a hash count as the same: the cost of a collision
// is one legal move left out, never an illegal one played.
//
// A PositionHistory is a plain value, not thread-safe: one thread at a
// time. It holds eight bytes per position added.
#ifndef ENGINES_DEMO_POSITION_HISTORY_H_
#define ENGINES_DEMO_POSITION_HISTORY_H_

#include <cstdint>
#include <unordered_set>

#include "engines/demo/board.h"

namespace engines::demo {

class PositionHistory {
 public:
  // Starts a history that holds `board` alone.
  explicit PositionHistory(const Board& board);

  // Forgets every position; `board` becomes the only one held.
  void Reset(const Board& board);

  // Adds `board`, which becomes the position Repeats looks from. Adding a
  // position already held is harmless.
  void Add(const Board& board);

  // True when `color` playing `point` on `board` would give a position the
  // history holds. `board` must be the position last given to Add or
  // Reset. False for kPass and for an illegal move. Takes a few steps; a
  // move that captures copies the board.
  bool Repeats(const Board& board, Color color, int point) const;

 private:
  uint64_t last_ = 0;  // the hash of the position last added
  std::unordered_set<uint64_t> seen_;
};

}  // namespace engines::demo

#endif  // ENGINES_DEMO_POSITION_HISTORY_H_
