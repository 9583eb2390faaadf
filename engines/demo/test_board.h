// Test helper: a board from a diagram, rows from the top, "X" Black, "O"
// White, "." empty (other characters are empty too).
#ifndef ENGINES_DEMO_TEST_BOARD_H_
#define ENGINES_DEMO_TEST_BOARD_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/demo/board.h"

namespace engines::demo {

inline Board BoardFromDiagram(const std::vector<std::string>& rows) {
  Board board(static_cast<int>(rows.size()));
  for (int row = 0; row < board.size(); ++row) {
    for (int col = 0; col < board.size(); ++col) {
      char c = rows[row][col];
      if (c == 'X' || c == 'O') {
        EXPECT_TRUE(board.Play(c == 'X' ? kBlack : kWhite, board.PointAt(col, row)))
            << "diagram point " << col << "," << row;
      }
    }
  }
  // Placing stones in reading order must not have captured any of them.
  for (int row = 0; row < board.size(); ++row) {
    for (int col = 0; col < board.size(); ++col) {
      char c = rows[row][col];
      Color want = c == 'X' ? kBlack : c == 'O' ? kWhite : kEmpty;
      EXPECT_EQ(board.At(board.PointAt(col, row)), want) << "diagram point " << col << "," << row;
    }
  }
  return board;
}

}  // namespace engines::demo

#endif  // ENGINES_DEMO_TEST_BOARD_H_
