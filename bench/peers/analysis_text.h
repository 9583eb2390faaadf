// The analysis text the benchmark peer writes on standard error before each
// genmove answer, shared with the benchmarks that check what was collected.
#ifndef BENCH_PEERS_ANALYSIS_TEXT_H_
#define BENCH_PEERS_ANALYSIS_TEXT_H_

#include <cstdint>
#include <string>

namespace bench::peers {

// Candidate line `index` in the form of engines of version 0.17 and later,
// with its line feed. The visit count is the index, so every line differs
// and an out-of-order or missing line shows in a byte comparison.
inline std::string AnalysisLine(int64_t index) {
  return "  D4 -> " + std::to_string(index) +
         " (V: 52.97%) (LCB: 48.84%) (N:  0.30%) PV: D4 Q16 Q4 D16\n";
}

// Lines 0 to count-1, joined.
inline std::string AnalysisText(int64_t count) {
  std::string text;
  for (int64_t i = 0; i < count; ++i) text += AnalysisLine(i);
  return text;
}

}  // namespace bench::peers

#endif  // BENCH_PEERS_ANALYSIS_TEXT_H_
