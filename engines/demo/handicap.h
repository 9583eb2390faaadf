// Where GTP's fixed_handicap puts its stones, for the demo engine's
// fixed_handicap and place_free_handicap. Pure; any thread.
#ifndef ENGINES_DEMO_HANDICAP_H_
#define ENGINES_DEMO_HANDICAP_H_

#include <utility>
#include <vector>

namespace engines::demo {

// The most stones fixed_handicap places on a `size` board: 9 on odd sizes
// from 9 up, 4 on 7x7 and even sizes from 8 up, 0 below 7.
int MaxFixedHandicap(int size);

// The (column, row) points, row 0 at the top, of `stones` fixed handicap
// stones on a `size` board, in GTP's order: the third line below 13x13, the
// fourth from 13x13 up; corners, then sides, then the centre for an odd
// count. Empty when the count is not allowed (2 to MaxFixedHandicap).
std::vector<std::pair<int, int>> FixedHandicapPoints(int size, int stones);

}  // namespace engines::demo

#endif  // ENGINES_DEMO_HANDICAP_H_
