#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/demo/board.h"
#include "engines/demo/playout.h"
#include "engines/demo/rng.h"
#include "engines/demo/test_board.h"

namespace engines::demo {
namespace {

// One move on a drawn position. `now_empty` lists the points, as column and row, that must be
// empty once the move is played.
struct MoveCase {
  const char* name;
  std::vector<std::string> diagram;
  Color color;
  int col, row;
  bool legal;
  std::vector<std::pair<int, int>> now_empty;  // captured points
};

TEST(Board, CapturesAndSuicide) {
  const MoveCase cases[] = {
      {"corner stone", {"OX.", "...", "..."}, kBlack, 0, 1, true, {{0, 0}}},
      {"occupied point", {"OX.", "...", "..."}, kBlack, 0, 0, false, {}},
      {"two stones on the edge", {"XOO.", ".XX.", "....", "...."}, kBlack, 3, 0, true,
       {{1, 0}, {2, 0}}},
      {"two chains at once", {".OX.", "OX..", "X...", "...."}, kBlack, 0, 0, true,
       {{1, 0}, {0, 1}}},
      {"lone suicide", {".X.", "X..", "..."}, kWhite, 0, 0, false, {}},
      {"filling the last liberty of its group", {".OX.", "OOX.", "XXX.", "...."}, kWhite,
       0, 0, false, {}},
      {"no liberty but a capture", {".XO", "XO.", "O.."}, kWhite, 0, 0, true,
       {{1, 0}, {0, 1}}},
  };
  for (const MoveCase& c : cases) {
    Board board = BoardFromDiagram(c.diagram);
    int p = board.PointAt(c.col, c.row);
    EXPECT_EQ(board.IsLegal(c.color, p), c.legal) << c.name;
    // IsLegal and Play have to agree, so both are held to the same expected value.
    EXPECT_EQ(board.Play(c.color, p), c.legal) << c.name;
    for (auto [col, row] : c.now_empty) {
      EXPECT_EQ(board.At(board.PointAt(col, row)), kEmpty) << c.name;
    }
    if (c.legal) {
      EXPECT_EQ(board.At(p), c.color) << c.name;
      EXPECT_GT(board.Liberties(p), 0) << c.name;
      // In the corner case a single stone is taken, but the capturing stone then has three
      // liberties, so no ko arises.
      EXPECT_EQ(board.ko_point(), kPass) << c.name;  // never one stone taken here
    }
  }
}

TEST(Board, SimpleKo) {
  Board board = BoardFromDiagram({
      ".XO..",
      "XO.O.",
      ".XO..",
      ".....",
      ".....",
  });
  // Black's stone lands among white stones and lives only by taking the one at `retake`, which
  // becomes its sole liberty. That is the ko shape.
  int take = board.PointAt(2, 1);
  int retake = board.PointAt(1, 1);
  ASSERT_TRUE(board.Play(kBlack, take));
  EXPECT_EQ(board.At(retake), kEmpty);
  EXPECT_EQ(board.ko_point(), retake);
  // White may not retake at once; Black may fill the ko.
  EXPECT_FALSE(board.IsLegal(kWhite, retake));
  EXPECT_FALSE(board.Play(kWhite, retake));
  EXPECT_TRUE(board.IsLegal(kBlack, retake));
  // After a move elsewhere (a pass too) the retake is legal again.
  ASSERT_TRUE(board.Play(kWhite, kPass));
  // Black passes too, which keeps the turns alternating. White's pass has already lifted the ban.
  ASSERT_TRUE(board.Play(kBlack, kPass));
  EXPECT_TRUE(board.Play(kWhite, retake));
  EXPECT_EQ(board.At(take), kEmpty);
  EXPECT_EQ(board.ko_point(), take);
}

// Black's stone ends up alone with one liberty, as in a ko, but it took two stones. White's answer
// therefore does not repeat the position and must be allowed.
TEST(Board, TakingTwoStonesWithOneIsNoKo) {
  Board board = BoardFromDiagram({
      "XOO.",
      ".XXO",
      "....",
      "....",
  });
  ASSERT_TRUE(board.Play(kBlack, board.PointAt(3, 0)));
  EXPECT_EQ(board.Liberties(board.PointAt(3, 0)), 1);
  EXPECT_EQ(board.ko_point(), kPass);
  EXPECT_TRUE(board.Play(kWhite, board.PointAt(2, 0)));  // takes it back at once
  EXPECT_EQ(board.At(board.PointAt(3, 0)), kEmpty);
}

TEST(Board, Eyes) {
  Board board = BoardFromDiagram({
      ".X.X.",
      "XX.XX",
      "...X.",
      "XOXXX",
      ".X.X.",
  });
  EXPECT_TRUE(board.IsEye(kBlack, board.PointAt(0, 0)));   // corner
  EXPECT_FALSE(board.IsEye(kWhite, board.PointAt(0, 0)));
  // The point below is empty, and all four neighbours must be black or the edge.
  EXPECT_FALSE(board.IsEye(kBlack, board.PointAt(2, 0)));  // open below
  EXPECT_TRUE(board.IsEye(kBlack, board.PointAt(4, 2)));   // edge, no enemy diagonal
  // The neighbours are all black, but the white stone at column 1, row 3 is on a diagonal, and at
  // the edge one is enough to spoil the eye.
  EXPECT_FALSE(board.IsEye(kBlack, board.PointAt(2, 4)));  // edge, enemy diagonal
  EXPECT_FALSE(board.IsEye(kBlack, board.PointAt(3, 3)));  // a stone
}

TEST(Board, AreaScoreCountsStonesAndOneColourRegions) {
  Board board = BoardFromDiagram({
      ".X.O.",
      ".X.O.",
      "XX.OO",
      ".....",
      ".....",
  });
  // Each side: 4 stones and a 2-point corner; the rest touches both.
  EXPECT_EQ(board.AreaScore(), 0);
  ASSERT_TRUE(board.Play(kWhite, board.PointAt(2, 3)));
  // White moves twice running, as the board keeps no turn order. Both stones stand in areas that
  // touch both colours, so the score drops by exactly 2.
  ASSERT_TRUE(board.Play(kWhite, board.PointAt(2, 2)));
  EXPECT_EQ(board.AreaScore(), -2);
  EXPECT_EQ(Board(9).AreaScore(), 0);
}

// The fixed seed makes a failure repeatable. Small boards fill quickly, so captures and tight
// positions come up often within 4 * size * size moves.
TEST(Board, LegalityAgreesWithCountedLiberties) {
  Rng rng(7);
  for (int size : {2, 3, 5, 7}) {
    for (int game = 0; game < 10; ++game) {
      Board board(size);
      Color to_move = kBlack;
      for (int move = 0; move < 4 * size * size; ++move) {
        for (int row = 0; row < size; ++row) {
          for (int col = 0; col < size; ++col) {
            int p = board.PointAt(col, row);
            Color here = board.At(p);
            if (here != kEmpty) {
              // A stone without liberties would mean that a capture had been missed.
              ASSERT_GT(board.Liberties(p), 0);
              continue;
            }
            for (Color c : {kBlack, kWhite}) {
              bool want = false;
              // size + 2 is the grid's row width, so these are the points above, below, left and
              // right.
              for (int n : {p - size - 2, p + size + 2, p - 1, p + 1}) {
                Color nc = board.At(n);
                want |= nc == kEmpty;
                // The point itself is one of the friendly chain's liberties, so the chain needs a
                // second one to survive. An enemy chain with exactly one liberty has it here and
                // is captured.
                want |= nc == c && board.Liberties(n) > 1;
                want |= nc == Opponent(c) && board.Liberties(n) == 1;
              }
              // Ko overrides the liberty rules. Without a ko, ko_point() is kPass, which no board
              // point equals.
              if (p == board.ko_point() && c == board.ko_color()) want = false;
              ASSERT_EQ(board.IsLegal(c, p), want) << size << " " << col << "," << row;
            }
          }
        }
        // Now and then a fully random legal move, eyes included.
        int p = RandomMove(board, to_move, rng);
        // When RandomMove passes, about half the time one random empty point is tried instead, and
        // it is played if legal. This lets games go on into positions where eyes get filled.
        if (p == kPass && rng.Below(2) == 0 && board.EmptyCount() > 0) {
          int q = board.EmptyPoint(rng.Below(board.EmptyCount()));
          if (board.IsLegal(to_move, q)) p = q;
        }
        ASSERT_TRUE(board.Play(to_move, p));
        to_move = Opponent(to_move);
      }
    }
  }
}

// AtariLiberty and SelfAtari against what playing on a copy of the board
// does, along random games.
TEST(Board, AtariAgreesWithPlayingOnACopy) {
  Rng rng(3);
  for (int size : {3, 5, 7}) {
    for (int game = 0; game < 10; ++game) {
      Board board(size);
      Color to_move = kBlack;
      for (int move = 0; move < 4 * size * size; ++move) {
        for (int row = 0; row < size; ++row) {
          for (int col = 0; col < size; ++col) {
            const int p = board.PointAt(col, row);
            if (board.At(p) == kEmpty) continue;
            const int liberty = board.AtariLiberty(p);
            ASSERT_EQ(liberty != kPass, board.Liberties(p) == 1)
                << size << " " << col << "," << row;
            if (liberty == kPass) continue;
            // Playing there takes the chain, unless a ko forbids it.
            Board taken = board;
            if (taken.Play(Opponent(board.At(p)), liberty)) {
              EXPECT_EQ(taken.At(p), kEmpty);
            } else {
              EXPECT_EQ(liberty, board.ko_point());
            }
          }
        }
        // The move about to be played, and another empty point.
        int p = RandomMove(board, to_move, rng);
        int points[2] = {p, board.EmptyCount() > 0
                                ? board.EmptyPoint(rng.Below(board.EmptyCount()))
                                : kPass};
        for (int q : points) {
          if (q == kPass || !board.IsLegal(to_move, q)) continue;
          Board after = board;
          ASSERT_TRUE(after.Play(to_move, q));
          const bool captured = after.EmptyCount() != board.EmptyCount() - 1;
          EXPECT_EQ(board.SelfAtari(to_move, q, 1), !captured && after.Liberties(q) <= 1)
              << size << " " << board.ColOf(q) << "," << board.RowOf(q);
        }
        ASSERT_TRUE(board.Play(to_move, p));
        to_move = Opponent(to_move);
      }
    }
  }
}

TEST(Board, SelfAtariCountsTheStonesItWouldJoin) {
  Board board = BoardFromDiagram({
      "X.O..",
      ".XO..",
      ".O...",
      "OX...",
      ".OX..",
  });
  // B5 joins A5 and B4: three stones with A4 their one liberty.
  const int b5 = board.PointAt(1, 0);
  EXPECT_TRUE(board.SelfAtari(kBlack, b5, 3));
  EXPECT_FALSE(board.SelfAtari(kBlack, b5, 4));
  EXPECT_FALSE(board.SelfAtari(kBlack, board.PointAt(0, 1), 1));  // A4: two liberties
  // A1 takes B1 and is left with one liberty: a capture is no self-atari.
  EXPECT_FALSE(board.SelfAtari(kBlack, board.PointAt(0, 4), 1));
}

}  // namespace
}  // namespace engines::demo
