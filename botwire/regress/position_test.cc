/*
 * Checks the followed position by running short command lists through a PositionTracker and
 * comparing the final board, drawn as text, with the expected picture. The record it loads is
 * written into a temporary directory, which is also the one the tracker reads from. A second test
 * covers which points are found in an expected pattern.
 */
#include "botwire/regress/position.h"

#include <gtest/gtest.h>

#include "botwire/regress/board_svg.h"
#include "testsupport/files.h"

namespace botwire::regress {
namespace {

// The stones of the board as a text, rows from the top: "X" Black, "O"
// White, "." empty.
std::string Picture(const stonerec::Board& b) {
  // Row 0 is the top one, so vertex A1 is the first character of the last row.
  std::string s;
  for (int64_t y = 0; y < b.size(); ++y) {
    for (int64_t x = 0; x < b.size(); ++x) s += b.At(x, y) > 0 ? 'X' : b.At(x, y) < 0 ? 'O' : '.';
    s += '/';
  }
  return s;
}

TEST(PositionTest, FollowsTheCommandsThatBuildAPosition) {
  testsupport::TempDir dir("botwire-regress");
  // Black A5 is set up, then come B4, C3 and D2. Of the two branches only the first, White E1, is
  // on the main line; E5 must not appear.
  testsupport::WriteFile(dir.path() + "/g.sgf", "(;SZ[5]AB[aa];B[bb];W[cc];B[dd](;W[ee])(;W[ea]))");
  struct Case {
    std::vector<std::pair<std::string, std::string>> commands;  // command, answer
    std::string want;
  };
  // Stopping at "3" and at "D2" gives the same picture, because D2 is the third move. With "1"
  // only the set-up stone stands.
  const Case cases[] = {
      {{{"loadsgf g.sgf", ""}}, "X..../.X.../..O../...X./....O/"},  // main line only
      {{{"loadsgf g.sgf 3", ""}}, "X..../.X.../..O../...../...../"},
      {{{"loadsgf g.sgf D2", ""}}, "X..../.X.../..O../...../...../"},
      {{{"loadsgf g.sgf 1", ""}, {"play w b4", ""}, {"play B A4", ""}},
       "X..../XO.../...../...../...../"},
      {{{"boardsize 3", ""}, {"play b b2", ""}, {"genmove w", "A1"}, {"undo", ""}},
       ".../.X./.../"},
      {{{"boardsize 3", ""}, {"play b a2", ""}, {"play w a1", ""}, {"play b b1", ""}},
       ".../X../.X./"},  // a capture
      {{{"boardsize 3", ""}, {"play b a2", ""}, {"clear_board", ""}, {"komi 5", ""}},
       ".../.../.../"},
      {{{"loadsgf missing.sgf", ""}, {"boardsize 2", ""}, {"fixed_handicap 2", ""}}, "../../"},
  };
  for (const Case& c : cases) {
    PositionTracker tracker(dir.path());
    for (const auto& [command, answer] : c.commands) tracker.Apply(command, answer);
    EXPECT_EQ(Picture(tracker.board()), c.want) << c.commands.front().first;
  }
}

TEST(PositionTest, VerticesOfAPattern) {
  EXPECT_EQ(VerticesIn("B2|c3|(pass)|I5|Z9|B2|AB3|J10", 9),
            (std::vector<Point>{{1, 7}, {2, 6}}));
  EXPECT_EQ(VerticesIn("!T19", 19), (std::vector<Point>{{18, 0}}));
}

}  // namespace
}  // namespace botwire::regress
