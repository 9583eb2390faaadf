/*
 * Checks that the analysis form follows from the engine's version, that reading goes through the
 * reader of the chosen form, and that the cheap count agrees with the real readers. The first two
 * tests are tables of inputs and expected forms. The last two run ParseAnalysis and both readers
 * on literal text, so they also depend on what those readers accept as a candidate line.
 */
#include "stonerec/analysis_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace stonerec {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(AnalysisFormTest, LcbFormFromVersionSeventeenOn) {
  // The limit is inclusive: 0.17 itself selects kLcb, while 0.1699999999 does not. NaN fails the
  // comparison and lands with the older form.
  const struct {
    double version;
    AnalysisForm form;
  } cases[] = {
      {0.17, AnalysisForm::kLcb},
      {0.18, AnalysisForm::kLcb},
      {1.0, AnalysisForm::kLcb},
      {kInf, AnalysisForm::kLcb},
      {0.16, AnalysisForm::kOlder},
      {0.1699999999, AnalysisForm::kOlder},
      {0, AnalysisForm::kOlder},
      {-1, AnalysisForm::kOlder},
      {-kInf, AnalysisForm::kOlder},
      {std::nan(""), AnalysisForm::kOlder},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnalysisFormOf(c.version), c.form) << c.version;
  }
}

// A version that is a number decides alone; one that says nothing leaves
// it to the text.
TEST(AnalysisFormTest, VersionTextThenAnalysis) {
  const std::string lcb = " D4 -> 12 (V: 50.00%) (LCB: 40.00%) (N: 1.00%) PV: D4\n";
  const std::string older = " D4 -> 12 (V: 50.00%) (N: 1.00%) PV: D4\n";
  // Each row sets version and text at odds where it can, to show which one decided. "nan" counts
  // as a number, so it gives kOlder although the text holds "LCB:", whereas "0.17.1" and " 0.17"
  // are not numbers and leave the choice to the text.
  const struct {
    std::string_view version;
    std::string_view analysis;
    AnalysisForm form;
  } cases[] = {
      {"0.17", older, AnalysisForm::kLcb},
      {"0.16", lcb, AnalysisForm::kOlder},
      {"1e3", "", AnalysisForm::kLcb},
      {"nan", lcb, AnalysisForm::kOlder},
      {"", lcb, AnalysisForm::kLcb},
      {"", older, AnalysisForm::kOlder},
      {"0.17.1", lcb, AnalysisForm::kLcb},
      {"0.17.1", older, AnalysisForm::kOlder},
      {" 0.17", older, AnalysisForm::kOlder},
      {"Leela Zero", "", AnalysisForm::kOlder},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnalysisFormOf(c.version, c.analysis), c.form)
        << c.version << " / " << c.analysis;
  }
}

TEST(AnalysisFormTest, ReadsWithTheReaderOfTheForm) {
  const std::string line =
      " Q16 -> 1234 (V: 52.50%) (LCB: 50.75%) (N: 12.25%) PV: Q16 D4\n";
  EXPECT_EQ(ParseAnalysis(AnalysisForm::kLcb, line, 19).first.at(0).LCB, 50.75);
  EXPECT_EQ(ParseAnalysis(AnalysisForm::kLcb, line, 19).first.at(0).Diagram.size(), 2u);
  // The older reader still makes a record from a line with the LCB part, but leaves the field at
  // 0.
  EXPECT_EQ(ParseAnalysis(AnalysisForm::kOlder, line, 19).first.at(0).LCB, 0);
  // A limit of 1 cuts the two moves after "PV:" to one.
  EXPECT_EQ(ParseAnalysis(AnalysisForm::kLcb, line, 19, {1}).first.at(0).Diagram.size(), 1u);
}

// The count is the length of the list that either reader makes.
TEST(AnalysisFormTest, CountIsTheLengthOfTheList) {
  // Lines are counted, not arrows: "a -> b -> c\n->\n\n->->\n" has four arrows on three lines and
  // gives 3.
  const std::string_view texts[] = {
      "",
      "no candidates\nat all\n",
      " D4 -> 12 (V: 50.00%) (LCB: 40.00%) (N: 1.00%) PV: D4\n",
      " D4 -> 12 (V: 50.00%) (N: 1.00%) PV: D4 Q16\r\n Q4 -> 3 (V: 1%) (N: 2%)\r\n",
      "->",
      "a -> b -> c\n->\n\n->->\n",
      "-\n>\n- >\n",
      "NN eval=0.5\n D4 -> 1\nPlayouts: 100\n Q3 -> x (V: y\n",
      "last line -> without a line feed",
      "\n\n\n->\n\n",
  };
  for (std::string_view text : texts) {
    const size_t older = ParseLZOutput(text, 19, {3}).first.size();
    EXPECT_EQ(ParseLZOutputV17(text, 19, {3}).first.size(), older) << text;
    for (AnalysisForm form : {AnalysisForm::kOlder, AnalysisForm::kLcb}) {
      EXPECT_EQ(CountAnalysisCandidates(form, text), older) << text;
    }
  }
  std::string many;
  for (int i = 0; i < 1000; ++i) many += " D4 -> 1 (V: 50%) (N: 1%) PV: D4\nother\n";
  EXPECT_EQ(CountAnalysisCandidates(AnalysisForm::kOlder, many), 1000u);
}

}  // namespace
}  // namespace stonerec
