// The check that follows every self-play move: the engine's analysis of the
// move must name at least one candidate.
//
// Main flow only (it may end the process). Nothing is kept: the candidates
// are counted and dropped.
#ifndef BOTWIRE_EXAMPLE_ANALYSIS_CHECK_H_
#define BOTWIRE_EXAMPLE_ANALYSIS_CHECK_H_

#include <cstddef>
#include <string_view>

#include "botwire/gtpcommand.h"
#include "botwire/gtpcommand/result.h"

namespace botwire::example {

// The number of candidates that the reader suiting `version`
// (stonerec::AnalysisFormOf) finds in `analysis`, counted without making
// them.
std::size_t CountCandidates(double version, std::string_view analysis);

// Reads the analysis that the engine wrote while `move` was pending (its
// ErrOut), with the reader that suits gtp.Version(). Prints
// "分支数量为： N" and returns when there is a candidate; otherwise prints the
// whole record and makes the fatal stop "分支为空".
void CheckMoveAnalysis(GTPCommand& gtp, const gtpcommand::Result& move);

}  // namespace botwire::example

#endif  // BOTWIRE_EXAMPLE_ANALYSIS_CHECK_H_
