// Moves two test engines can play into a match on 19x19 whatever its rules:
// Black fills the columns A to J, White the columns L to T, row by row; the
// column K stays empty, so every group keeps a liberty and nothing is ever
// captured, repeated or suicide. A game of these moves lasts
// kLegalMovesPerGame moves.
#ifndef BENCH_PEERS_LEGAL_MOVES_H_
#define BENCH_PEERS_LEGAL_MOVES_H_

#include <string>

namespace bench::peers {

inline constexpr long kLegalMovesPerGame = 2 * 9 * 19;

// The test engine's argument "moves=V1,V2,..." for Black (colour 1) or
// White (-1).
std::string LegalMovesArgument(int colour);

}  // namespace bench::peers

#endif  // BENCH_PEERS_LEGAL_MOVES_H_
