/*
 * Checks the search on small fixed positions: that its result is consistent in itself, that it
 * finds a deciding capture, and when it passes. Each search gets a fresh Rng with a fixed seed, so
 * outcomes repeat. The last test checks the Wilson bound by itself.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "engines/demo/board.h"
#include "engines/demo/rng.h"
#include "engines/demo/search.h"
#include "engines/demo/test_board.h"

namespace engines::demo {
namespace {

TEST(Search, CandidatesAccountForEveryPlayout) {
  Board board = BoardFromDiagram({
      ".....",
      ".X.O.",
      ".....",
      ".O.X.",
      ".....",
  });
  SearchSettings settings;
  settings.playouts = 500;
  Rng rng(3);
  SearchResult result = Search(board, kBlack, 0, settings, rng);
  ASSERT_FALSE(result.candidates.empty());
  EXPECT_EQ(result.move, result.candidates.front().move);
  int visits = 0;
  for (size_t i = 0; i < result.candidates.size(); ++i) {
    const Candidate& c = result.candidates[i];
    visits += c.visits;
    if (i > 0) {
      EXPECT_LE(c.visits, result.candidates[i - 1].visits);
    }
    EXPECT_GE(c.visits, 1);
    EXPECT_TRUE(c.move == kPass || board.IsLegal(kBlack, c.move));
    EXPECT_LE(c.lcb, c.winrate);
    EXPECT_GE(c.winrate, 0);
    EXPECT_LE(c.winrate, 1);
    // 21 empty points, none an eye; no pass with so many moves left.
    EXPECT_DOUBLE_EQ(c.prior, 1.0 / 21);
    EXPECT_NE(c.move, kPass);
    ASSERT_FALSE(c.pv.empty());
    EXPECT_EQ(c.pv.front(), c.move);
  }
  EXPECT_EQ(visits, settings.playouts);
  EXPECT_FALSE(result.resign);
}

// White's three stones have one liberty, at column 4 of row 2, counted from 0 at the top left.
// Black playing there captures them.
TEST(Search, TakesTheGroupThatDecidesTheGame) {
  Board board = BoardFromDiagram({
      ".....",
      ".XXX.",
      "XOOO.",
      ".XXX.",
      ".....",
  });
  SearchSettings settings;
  settings.playouts = 1000;
  settings.komi = 0;
  Rng rng(5);
  EXPECT_EQ(Search(board, kBlack, 0, settings, rng).move, board.PointAt(4, 2));
}

TEST(Search, PassesWhenPassingWinsAndNothingElseIsLeft) {
  Board board = BoardFromDiagram({
      "XXX",
      "X.X",
      "XX.",
  });
  SearchSettings settings;
  settings.playouts = 50;
  Rng rng(1);
  SearchResult result = Search(board, kBlack, 1, settings, rng);
  // Both empty points are black eyes, so pass is the only candidate and takes all 50 visits. A
  // pass has just been played, so this one ends the game at once and every playout is the same
  // win.
  ASSERT_EQ(result.candidates.size(), 1u);
  EXPECT_EQ(result.move, kPass);
  EXPECT_EQ(result.candidates[0].visits, 50);
  EXPECT_EQ(result.candidates[0].winrate, 1.0);
  EXPECT_EQ(result.candidates[0].prior, 1.0);
}

// Black leads by 10 points on the board. After White's pass, a pass ends
// the game: Black takes it when it wins and plays on when it loses.
TEST(Search, PassesAfterAPassOnlyWhenThatWins) {
  Board board = BoardFromDiagram({
      "..X.O",
      "..X.O",
      "..X.O",
      "..X.O",
      "..X.O",
  });
  // Black owns 15 points and White 5. Komi 7.5 leaves Black 2.5 ahead, 12.5 leaves it 2.5 behind.
  // In the third case no pass came before, so passing would not end the game and Black plays on.
  struct Case {
    int passes;
    double komi;
    bool pass;
  } cases[] = {{1, 7.5, true}, {1, 12.5, false}, {0, 7.5, false}};
  for (const Case& c : cases) {
    SearchSettings settings;
    settings.playouts = 500;
    settings.komi = c.komi;
    Rng rng(2);
    SearchResult result = Search(board, kBlack, c.passes, settings, rng);
    EXPECT_EQ(result.move == kPass, c.pass) << c.passes << " " << c.komi;
  }
}

// No visits must give 0 rather than a division by zero. The figures fit z = 1.96: for 10 wins in
// 10, 1 / (1 + 3.8416 / 10) is about 0.7225.
TEST(Search, WilsonLowerBound) {
  EXPECT_EQ(WilsonLowerBound(0, 0), 0);
  EXPECT_EQ(WilsonLowerBound(0, 10), 0);
  EXPECT_NEAR(WilsonLowerBound(5, 10), 0.2366, 1e-4);
  EXPECT_NEAR(WilsonLowerBound(10, 10), 0.7225, 1e-4);
  // More visits at the same rate tighten the bound.
  EXPECT_LT(WilsonLowerBound(5, 10), WilsonLowerBound(50, 100));
}

}  // namespace
}  // namespace engines::demo
