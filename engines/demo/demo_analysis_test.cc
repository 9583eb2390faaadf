/*
 * Checks the analysis text from both ends: against exact expected lines, and by parsing it back
 * with the reader the driver uses. The second test runs real searches on several board sizes and
 * compares each parsed record with the candidate it was printed from.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/demo/analysis.h"
#include "engines/demo/board.h"
#include "engines/demo/rng.h"
#include "engines/demo/search.h"
#include "engines/demo/vertex.h"
#include "stonerec/parse_lz_output.h"

namespace engines::demo {
namespace {

// The first line shows the padding and the rounding, with 0.48836 printed as 48.84. The second has
// fields as wide as or wider than their columns: "pass" fills all four places, while eight digits
// of visits and 100.00 run over without being cut.
TEST(Analysis, LineForm) {
  Board board(19);
  Candidate c;
  c.move = board.PointAt(5, 14);  // F5
  c.visits = 12;
  c.winrate = 0.52971;
  c.lcb = 0.48836;
  c.prior = 0.003;
  c.pv = {c.move, board.PointAt(13, 15)};  // O4
  EXPECT_EQ(FormatCandidateLine(c, board),
            "  F5 ->      12 (V: 52.97%) (LCB: 48.84%) (N:  0.30%) PV: F5 O4\n");
  c.move = kPass;
  c.visits = 12345678;
  c.winrate = 1;
  c.lcb = 0;
  c.prior = 1;
  c.pv = {kPass, board.PointAt(18, 0)};
  EXPECT_EQ(FormatCandidateLine(c, board),
            "pass -> 12345678 (V: 100.00%) (LCB:  0.00%) (N: 100.00%) PV: pass T19\n");
}

// The analysis of real searches, read back by the driver's reader, gives
// the candidates with the figures that were printed.
TEST(Analysis, ReadBackByTheDriversReader) {
  for (int size : {19, 9, 2}) {
    Board board(size);
    ASSERT_TRUE(board.Play(kBlack, board.PointAt(size / 2, size / 2)));
    SearchSettings settings;
    settings.playouts = 300;
    // Seeded from the size, so each size repeats the same random sequence on every run.
    Rng rng(static_cast<uint64_t>(size));
    SearchResult result = Search(board, kWhite, 0, settings, rng);
    // The leading line is not analysis, and the reader has to skip it without producing a record.
    std::string text = "some other message\n" + FormatAnalysis(result, board);

    auto [records, first_winrate] = stonerec::ParseLZOutputV17(text, size, {100});
    // Must stop the test on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(records.size(), result.candidates.size()) << size;
    for (size_t i = 0; i < records.size(); ++i) {
      const Candidate& want = result.candidates[i];
      const stonerec::AIOutput& got = records[i];
      EXPECT_EQ(got.Select, FormatVertex(board, want.move)) << size;
      EXPECT_EQ(got.Times, want.visits);
      // Two printed decimals can be off by at most half of the last digit, 0.005.
      EXPECT_NEAR(got.WineRate, want.winrate * 100, 0.005);
      EXPECT_NEAR(got.LCB, want.lcb * 100, 0.005);
      EXPECT_NEAR(got.Chance, want.prior * 100, 0.005);
      ASSERT_EQ(got.Diagram.size(), want.pv.size());
      for (size_t j = 0; j < want.pv.size(); ++j) {
        int p = want.pv[j];
        // SGF writes the column and then the row from the top as letters, without leaving out i.
        // F5 on 19 lines is column 5, row 14, so "fo"; a pass is "tt".
        std::string sgf = p == kPass ? "tt"
                                     : std::string{static_cast<char>('a' + board.ColOf(p)),
                                                   static_cast<char>('a' + board.RowOf(p))};
        EXPECT_EQ(got.Diagram[j], sgf);
      }
    }
    EXPECT_NEAR(first_winrate, result.candidates.front().winrate * 100, 0.005);
  }
}

}  // namespace
}  // namespace engines::demo
