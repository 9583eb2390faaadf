#include <gtest/gtest.h>

#include <vector>

#include "engines/demo/board.h"
#include "engines/demo/position_history.h"
#include "engines/demo/rng.h"
#include "stonerec/board.h"

namespace engines::demo {
namespace {

// Random games on small boards, where captures and repetitions are common,
// judged by the match's own board: a move repeats a position exactly when
// that board refuses it as superko.
TEST(PositionHistory, RepeatsWhatTheMatchRefusesAsSuperko) {
  Rng rng(7);
  int repeats = 0;
  for (int game = 0; game < 300; ++game) {
    const int size = 2 + game % 4;
    Board board(size);
    stonerec::Board judge(size);
    PositionHistory history(board);
    for (int turn = 0; turn < 200; ++turn) {
      const Color color = turn % 2 == 0 ? kBlack : kWhite;
      const int colour = color == kBlack ? 1 : -1;
      std::vector<int> allowed = {kPass};
      for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
          const int p = board.PointAt(col, row);
          if (!board.IsLegal(color, p)) continue;
          const bool superko = judge.Check(colour, col, row) == stonerec::MoveError::kSuperko;
          ASSERT_EQ(history.Repeats(board, color, p), superko)
              << "game " << game << " turn " << turn << " at " << col << "," << row;
          if (superko) {
            ++repeats;
          } else {
            allowed.push_back(p);
          }
        }
      }
      const int move = allowed[rng.Below(static_cast<uint32_t>(allowed.size()))];
      ASSERT_TRUE(board.Play(color, move));
      ASSERT_EQ(move == kPass ? judge.Play(colour, -1, -1)
                              : judge.Play(colour, board.ColOf(move), board.RowOf(move)),
                stonerec::MoveError::kOk);
      history.Add(board);
    }
  }
  EXPECT_GT(repeats, 100);  // the games did meet repetitions
}

}  // namespace
}  // namespace engines::demo
