// Monte Carlo tree search (UCT) over random playouts.
//
// The tree holds, below the position to move from, every legal move that
// does not fill one of the mover's own eyes (at the root, none that gives
// a position the game has held before either), and the pass once the
// opponent has passed or fewer moves than the board has lines are left.
// Each iteration descends by UCB1 over a blend of a move's own results and
// its all-moves-as-first results, adds the children of a node once it has
// been visited twice, plays the rest of the game out at random (two passes
// in a row end it and the board is scored by area), and counts a win, loss
// or draw (half a win) for every node on the way.
//
// The tree is bounded (about a million nodes); past that, iterations end
// in playouts from the leaves they reach.
#ifndef ENGINES_DEMO_SEARCH_H_
#define ENGINES_DEMO_SEARCH_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "engines/demo/board.h"
#include "engines/demo/position_history.h"
#include "engines/demo/rng.h"

namespace engines::demo {

struct SearchSettings {
  int playouts = 3000;  // iterations; values below 1 count as 1
  double komi = 7.5;    // added to White's area score
  // Resign when the best move wins less often than this (a fraction) after
  // at least kResignMinVisits visits; 0 never resigns.
  double resign_below = 0.1;
  // When set, no iteration begins after this time (the first always runs):
  // a move's time budget.
  std::optional<std::chrono::steady_clock::time_point> stop_at;
};

inline constexpr int kResignMinVisits = 32;

// One move the search considered at the root.
struct Candidate {
  int move = kPass;      // a board point or kPass
  int visits = 0;        // iterations that went through it, at least 1
  double winrate = 0;    // fraction of them the mover won, 0..1
  double lcb = 0;        // Wilson lower bound (z = 1.96) of winrate, 0..1
  double prior = 0;      // the search's prior: uniform over the root moves
  std::vector<int> pv;   // `move`, then the most visited reply, and so on
};

struct SearchResult {
  // The root moves with at least one visit, most visits first (then higher
  // win rate, then lower point). Never empty.
  std::vector<Candidate> candidates;
  int move = kPass;     // the first candidate's move
  bool resign = false;  // the position is judged lost; `move` is still set
  int iterations = 0;   // the iterations run: `playouts`, or fewer at stop_at
};

// Searches `board` for `to_move` (kBlack or kWhite); `passes` is the number
// of passes played just before (a pass now ends the game when it is 1 or
// more). `history`, when not null, holds the positions of the game so far,
// `board` last: no root move gives one of them again, and when every move
// would, the search has the pass alone to play. Below the root, and in the
// playouts, repetitions go unchecked. Deterministic for a given `rng`
// state. `board` is not changed.
SearchResult Search(const Board& board, Color to_move, int passes,
                    const SearchSettings& settings, Rng& rng,
                    const PositionHistory* history = nullptr);

// The Wilson score lower bound (z = 1.96) of `wins` out of `visits`; 0 when
// `visits` is 0.
double WilsonLowerBound(double wins, int visits);

}  // namespace engines::demo

#endif  // ENGINES_DEMO_SEARCH_H_
