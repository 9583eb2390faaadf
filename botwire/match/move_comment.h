// The comment a game record keeps on a move: the mover's best candidate in
// the analysis it wrote on standard error while it chose the move.
#ifndef BOTWIRE_MATCH_MOVE_COMMENT_H_
#define BOTWIRE_MATCH_MOVE_COMMENT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace botwire::match {

// "best D4: 1234 visits, win rate 52.5%" for the candidate with the most
// visits (the first of equals), its move as the engine wrote it. Analysis
// in the 0.17 form (lines with "LCB:") is read with ParseLZOutputV17, other
// text with ParseLZOutput. Empty when no line reads as a candidate. Pure;
// any thread.
std::string MoveComment(std::string_view analysis, int64_t size);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_MOVE_COMMENT_H_
