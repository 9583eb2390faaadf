#include <gtest/gtest.h>

#include <vector>

#include "engines/demo/board.h"
#include "engines/demo/cleanup.h"
#include "engines/demo/final_status.h"
#include "engines/demo/position_history.h"
#include "engines/demo/test_board.h"

namespace engines::demo {
namespace {

// Black has just taken the ko at C5 with a stone called dead. Taking it
// back at B5 is the clean-up's move, unless the position it gives was
// held before.
TEST(CleanupMove, NeverGivesAnEarlierPosition) {
  Board board = BoardFromDiagram({
      "XO.O.",
      "XXOOO",
      ".XO.O",
      "XXOOO",
      ".XO.O",
  });
  PositionHistory history(board);
  const int ko = board.PointAt(2, 0);
  const int retake = board.PointAt(1, 0);
  ASSERT_TRUE(board.Play(kBlack, ko));
  history.Add(board);
  ASSERT_TRUE(board.Play(kWhite, kPass));
  history.Add(board);
  const std::vector<JudgedString> strings = {
      {kBlack, {ko}, {retake}, 1.0, StoneStatus::kDead},
  };
  EXPECT_EQ(CleanupMove(board, kWhite, strings), retake);
  EXPECT_EQ(CleanupMove(board, kWhite, strings, &history), kPass);
}

}  // namespace
}  // namespace engines::demo
