/*
 * Feeds CountCandidates literal analysis text, with and without an LCB column, and checks the
 * count returned for several versions.
 */
#include "botwire/example/analysis_check.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"

namespace botwire::example {
namespace {

TEST(AnalysisCheckTest, CountsCandidateLinesOnly) {
  // The candidates differ in indent and line ending (CRLF, LF); the line between them must not
  // count.
  const char kLcb[] =
      "  F5 ->      12 (V: 52.97%) (LCB: 48.84%) (N:  0.30%) PV: F5 O4 Q3 R5\r\n"
      "NN eval=0.5\n"
      " Q16 ->    1234 (V: 52.50%) (LCB: 50.75%) (N: 12.25%) PV: Q16\n";
  const char kOld[] =
      " Q16 ->    1234 (V: 52.50%) (N: 12.25%) PV: Q16 D4 Q3 R5 C3\n";
  EXPECT_EQ(CountCandidates(0.17, kLcb), 2u);
  EXPECT_EQ(CountCandidates(0.16, kOld), 1u);
  // The limit shortens the lines of play, never the list.
  EXPECT_EQ(CountCandidates(0.16, std::string(kOld) + kOld + kOld + kOld), 4u);
  EXPECT_EQ(CountCandidates(0.17, "Playouts: 100\nno candidates here\n"), 0u);
  // Ordered comparisons with NaN are all false, whatever the threshold.
  EXPECT_EQ(CountCandidates(std::nan(""), ""), 0u);
}

}  // namespace
}  // namespace botwire::example
