// The analysis lines the engine writes while it searches, one per
// candidate, for example
//
//     F5 ->      12 (V: 52.97%) (LCB: 48.84%) (N:  0.30%) PV: F5 O4
//
// the move, its visits, win rate, lower confidence bound and prior in
// percent with two decimals, and the principal variation as GTP vertices.
#ifndef ENGINES_DEMO_ANALYSIS_H_
#define ENGINES_DEMO_ANALYSIS_H_

#include <string>

#include "engines/demo/board.h"
#include "engines/demo/search.h"

namespace engines::demo {

// One line, ending in a line feed. Locale-independent.
std::string FormatCandidateLine(const Candidate& candidate, const Board& board);

// The lines of every candidate of `result`, in its order.
std::string FormatAnalysis(const SearchResult& result, const Board& board);

}  // namespace engines::demo

#endif  // ENGINES_DEMO_ANALYSIS_H_
