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

TEST(PositionTest, UndoTakesBackTheLastMove) {
  testsupport::TempDir dir("botwire-regress");
  testsupport::WriteFile(dir.path() + "/g.sgf", "(;SZ[5];B[bb];W[cc]AB[ee];B[dd])");
  struct Case {
    std::vector<std::string> commands;
    std::string want;
  };
  const Case cases[] = {
      // A loaded move is taken back like a played one.
      {{"loadsgf g.sgf", "undo"}, "...../.X.../..O../...../....X/"},
      {{"loadsgf g.sgf", "undo", "undo"}, "...../.X.../...../...../....X/"},  // not its set-up
      // A capture comes back.
      {{"boardsize 3", "play b a2", "play w a1", "play b b1", "undo"}, ".../X../O../"},
      // With no move since the reset, nothing changes: not the handicap.
      {{"boardsize 9", "fixed_handicap 2", "undo", "undo"},
       "........./........./......X../........./........./........./..X....../"
       "........./........./"},
      {{"boardsize 3", "play b a1", "clear_board", "undo"}, ".../.../.../"},
  };
  for (const Case& c : cases) {
    PositionTracker tracker(dir.path());
    for (const std::string& command : c.commands) tracker.Apply(command, "");
    EXPECT_EQ(Picture(tracker.board()), c.want) << c.commands.front() << " " << c.commands.size();
  }
}

// Undo across the board copies the tracker keeps (here one each 16 moves,
// and as the runner keeps them): N moves and K undos give the position of
// the first N - K moves.
TEST(PositionTest, UndoAcrossLongGames) {
  std::vector<std::string> moves;
  uint32_t seed = 12345;
  for (int i = 0; i < 9000; ++i) {
    seed = seed * 1103515245 + 12345;
    const int x = static_cast<int>((seed >> 16) % 9), y = static_cast<int>((seed >> 8) % 9);
    moves.push_back(std::string("play ") + (i % 2 == 0 ? "b " : "w ") +
                    static_cast<char>('A' + x + (x >= 8)) + std::to_string(y + 1));
  }
  const struct {
    size_t every, n, k;
  } cases[] = {{16, 1, 1}, {16, 16, 1}, {16, 17, 2}, {16, 300, 250}, {16, 40, 40},
               {4096, 4097, 2}, {4096, 8200, 10}};
  for (const auto& [every, n, k] : cases) {
    PositionTracker undone(".", every), played(".");
    undone.Apply("boardsize 9", "");
    played.Apply("boardsize 9", "");
    for (size_t i = 0; i < n; ++i) undone.Apply(moves[i], "");
    for (size_t i = 0; i < k; ++i) undone.Apply("undo", "");
    for (size_t i = 0; i < n - k; ++i) played.Apply(moves[i], "");
    EXPECT_EQ(Picture(undone.board()), Picture(played.board()))
        << n << " moves, " << k << " undone, a copy every " << every;
  }
}

TEST(PositionTest, VerticesOfAPattern) {
  EXPECT_EQ(VerticesIn("B2|c3|(pass)|I5|Z9|B2|AB3|J10", 9),
            (std::vector<Point>{{1, 7}, {2, 6}}));
  EXPECT_EQ(VerticesIn("!T19", 19), (std::vector<Point>{{18, 0}}));
}

}  // namespace
}  // namespace botwire::regress
