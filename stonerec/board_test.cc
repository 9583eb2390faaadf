#include "stonerec/board.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace stonerec {
namespace {

// A position drawn row by row from the top: X Black, O White, . empty.
Board FromRows(const std::vector<std::string>& rows, BoardRules rules) {
  Board board(static_cast<int64_t>(rows.size()), rules);
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) {
      const char c = rows[y][x];
      if (c == 'X') board.Place(1, x, y);
      if (c == 'O') board.Place(-1, x, y);
    }
  }
  return board;
}

std::vector<std::string> Rows(const Board& board) {
  std::vector<std::string> rows;
  for (int64_t y = 0; y < board.size(); ++y) {
    std::string row;
    for (int64_t x = 0; x < board.size(); ++x) {
      const int c = board.At(x, y);
      row += c == 1 ? 'X' : c == -1 ? 'O' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

constexpr BoardRules kChinese{};
constexpr BoardRules kTrompTaylor{.suicide_allowed = true, .positional_superko = true};
constexpr BoardRules kNoSuperko{.suicide_allowed = false, .positional_superko = false};
constexpr BoardRules kSuicideOnly{.suicide_allowed = true, .positional_superko = false};

struct MoveCase {
  const char* name;
  BoardRules rules;
  std::vector<std::string> setup;
  // Moves as "B cb" / "W tt" (SGF letters, column first; "tt" a pass). All
  // but the last must be legal; the last gives `error`.
  std::string moves;
  MoveError error;
  std::vector<std::string> after;
  int64_t black_captured = 0, white_captured = 0;
};

// The ko shape: Black's capture at c2 of the White stone at b2 is a ko.
const std::vector<std::string> kKoShape = {
    ".XO.",
    "XO.O",
    ".XO.",
    "....",
};
const std::vector<std::string> kKoTaken = {
    ".XO.",
    "X.XO",
    ".XO.",
    "....",
};

const MoveCase kMoveCases[] = {
    {"CaptureInCorner", kChinese, {"OX.", "...", "..."}, "B ab", MoveError::kOk,
     {".X.", "X..", "..."}, 0, 1},
    {"CaptureTwoGroupsAtOnce", kChinese, {"O.O", "X.X", "..."}, "B ba", MoveError::kOk,
     {".X.", "X.X", "..."}, 0, 2},
    {"CaptureChainOfThree", kChinese, {"OOO.", "XXX.", "....", "...."}, "B da",
     MoveError::kOk, {"...X", "XXX.", "....", "...."}, 0, 3},
    // The captured stone gives a liberty to the Black stone in the corner,
    // away from the move: White's a2 then leaves it one.
    {"CaptureFreesDistantGroup", kChinese, {"XO.", ".X.", "..."}, "B ca W ab", MoveError::kOk,
     {"X.X", "OX.", "..."}, 0, 1},
    {"OccupiedPoint", kChinese, {"X..", "...", "..."}, "W aa", MoveError::kOccupied,
     {"X..", "...", "..."}},
    {"OffBoard", kChinese, {"...", "...", "..."}, "B da", MoveError::kOffBoard,
     {"...", "...", "..."}},
    {"SuicideRefused", kChinese, {".X.", "X..", "..."}, "W aa", MoveError::kSuicide,
     {".X.", "X..", "..."}},
    {"GroupSuicideRefused", kChinese, {"OX.", ".X.", "X.."}, "W ab", MoveError::kSuicide,
     {"OX.", ".X.", "X.."}},
    {"GroupSuicideAllowed", kTrompTaylor, {"OX.", ".X.", "X.."}, "W ab", MoveError::kOk,
     {".X.", ".X.", "X.."}, 0, 2},
    // A lone stone's suicide gives the position back, which superko refuses.
    {"StoneSuicideRepeatsPosition", kTrompTaylor, {".X.", "X..", "..."}, "W aa",
     MoveError::kSuperko, {".X.", "X..", "..."}},
    {"StoneSuicideWithoutSuperko", kSuicideOnly, {".X.", "X..", "..."}, "W aa",
     MoveError::kOk, {".X.", "X..", "..."}, 0, 1},
    // A move without a liberty of its own that captures is not a suicide.
    {"CaptureBeforeSuicide", kChinese, kKoShape, "B cb", MoveError::kOk, kKoTaken, 0, 1},
    {"KoRecaptureRefused", kChinese, kKoShape, "B cb W bb", MoveError::kKo, kKoTaken, 0, 1},
    {"KoRecaptureRefusedWithoutSuperko", kNoSuperko, kKoShape, "B cb W bb", MoveError::kKo,
     kKoTaken, 0, 1},
    {"KoRecaptureAfterMovesElsewhere", kChinese, kKoShape, "B cb W dd B ad W bb",
     MoveError::kOk, {".XO.", "XO.O", ".XO.", "X..O"}, 1, 1},
    // Passes lift the ko ban, but the recapture gives the set-up position again.
    {"KoRecaptureAfterPassesRepeats", kChinese, kKoShape, "B cb W tt B tt W bb",
     MoveError::kSuperko, kKoTaken, 0, 1},
    {"KoRecaptureAfterPassesWithoutSuperko", kNoSuperko, kKoShape, "B cb W tt B tt W bb",
     MoveError::kOk, kKoShape, 1, 1},
    // On 2x2: Black's capture of three stones at a1 gives the position after
    // Black's first move again. Not a simple ko: three stones are taken.
    {"SuperkoAfterLongerCycle", kChinese, {"..", ".."}, "B aa W bb B ba W ab B aa W ba B aa",
     MoveError::kSuperko, {".O", "OO"}, 3, 0},
    {"LongerCycleWithoutSuperko", kNoSuperko, {"..", ".."},
     "B aa W bb B ba W ab B aa W ba B aa", MoveError::kOk, {"X.", ".."}, 3, 3},
};

// Test names and failure messages show the case by its name, not as the
// bytes of the struct (whose pointers change from build to build).
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveTest : public testing::TestWithParam<MoveCase> {};

TEST_P(MoveTest, Plays) {
  const MoveCase& c = GetParam();
  Board board = FromRows(c.setup, c.rules);
  std::istringstream in(c.moves);
  std::vector<std::pair<int, std::string>> moves;
  std::string who, point;
  while (in >> who >> point) moves.emplace_back(who == "B" ? 1 : -1, point);
  ASSERT_FALSE(moves.empty());
  for (size_t i = 0; i < moves.size(); ++i) {
    const auto& [colour, text] = moves[i];
    const int64_t x = text == "tt" ? -1 : text[0] - 'a';
    const int64_t y = text == "tt" ? -1 : text[1] - 'a';
    const bool last = i + 1 == moves.size();
    const MoveError want = last ? c.error : MoveError::kOk;
    const std::vector<std::string> before = Rows(board);
    EXPECT_EQ(board.Check(colour, x, y), want) << "move " << i + 1 << " checked";
    EXPECT_EQ(Rows(board), before) << "Check changed the board";
    ASSERT_EQ(board.Play(colour, x, y), want)
        << "move " << i + 1;
  }
  EXPECT_EQ(Rows(board), c.after);
  EXPECT_EQ(board.Captured(1), c.black_captured);
  EXPECT_EQ(board.Captured(-1), c.white_captured);
}

INSTANTIATE_TEST_SUITE_P(Positions, MoveTest, testing::ValuesIn(kMoveCases),
                         [](const testing::TestParamInfo<MoveCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(BoardTest, PassesCountUntilAStone) {
  Board board(9);
  EXPECT_EQ(board.ConsecutivePasses(), 0);
  EXPECT_EQ(board.Play(1, -1, -1), MoveError::kOk);
  EXPECT_EQ(board.Play(-1, -1, -1), MoveError::kOk);
  EXPECT_EQ(board.ConsecutivePasses(), 2);
  EXPECT_EQ(board.Play(1, 4, 4), MoveError::kOk);
  EXPECT_EQ(board.ConsecutivePasses(), 0);
}

TEST(BoardTest, SizesOutsideTheRangeHaveNoPoints) {
  for (int64_t size : {INT64_MIN, int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{26}, INT64_MAX}) {
    Board board(size);
    EXPECT_EQ(board.size(), 0) << size;
    EXPECT_EQ(board.Play(1, 0, 0), MoveError::kOffBoard) << size;
    EXPECT_EQ(board.Play(1, -1, -1), MoveError::kOffBoard) << size;
    EXPECT_FALSE(board.Place(1, 0, 0)) << size;
    EXPECT_EQ(board.At(0, 0), 0) << size;
    EXPECT_EQ(board.Count().black, 0) << size;
  }
  for (int64_t size : {kMinBoardSize, kMaxBoardSize}) {
    Board board(size);
    EXPECT_EQ(board.Play(1, size - 1, size - 1), MoveError::kOk) << size;
    EXPECT_EQ(board.Play(1, size, 0), MoveError::kOffBoard) << size;
    EXPECT_EQ(board.Play(1, INT64_MIN, INT64_MAX), MoveError::kOffBoard) << size;
  }
}

TEST(BoardTest, BadColoursChangeNothing) {
  Board board(5);
  EXPECT_EQ(board.Play(0, 1, 1), MoveError::kOffBoard);
  EXPECT_EQ(board.Play(2, -1, -1), MoveError::kOffBoard);
  EXPECT_FALSE(board.Place(2, 1, 1));
  EXPECT_EQ(board.ConsecutivePasses(), 0);
  EXPECT_TRUE(board.Stones(1).empty());
}

TEST(BoardTest, PlaceClearsAndLiftsKo) {
  Board board = FromRows(kKoShape, kChinese);
  ASSERT_EQ(board.Play(1, 2, 1), MoveError::kOk);
  // A set-up stone elsewhere lifts the ban; the recapture is then legal.
  ASSERT_TRUE(board.Place(1, 3, 3));
  EXPECT_EQ(board.Play(-1, 1, 1), MoveError::kOk);
  ASSERT_TRUE(board.Place(0, 3, 3));
  EXPECT_EQ(board.At(3, 3), 0);
  EXPECT_EQ(Rows(board), kKoShape);
}

TEST(BoardTest, SetUpKeepsTheHistory) {
  // A position from before a set-up stone may not come back by a move.
  Board board(3);
  ASSERT_EQ(board.Play(1, 1, 1), MoveError::kOk);
  ASSERT_TRUE(board.Place(0, 1, 1));
  EXPECT_EQ(board.Check(1, 1, 1), MoveError::kSuperko);
  EXPECT_EQ(board.Play(-1, 1, 1), MoveError::kOk);
  Board simple_ko(3, kNoSuperko);
  ASSERT_EQ(simple_ko.Play(1, 1, 1), MoveError::kOk);
  ASSERT_TRUE(simple_ko.Place(0, 1, 1));
  EXPECT_EQ(simple_ko.Play(1, 1, 1), MoveError::kOk);
}

TEST(BoardTest, SetUpGroupsHaveTheirLiberties) {
  // The White pair set up in atari is taken by one move; Black's set-up
  // stone beside it is not in atari.
  Board board = FromRows({".XOO.", "..XX.", ".....", ".....", "....."}, kChinese);
  EXPECT_EQ(board.Play(1, 4, 0), MoveError::kOk);
  EXPECT_EQ(Rows(board)[0], ".X..X");
  EXPECT_EQ(board.Captured(-1), 2);
}

TEST(BoardTest, FixedHandicapPoints) {
  using Points = std::vector<std::pair<int64_t, int64_t>>;
  struct Case {
    int64_t size, stones;
    Points want;
  };
  const Case cases[] = {
      {19, 2, {{3, 15}, {15, 3}}},
      {19, 3, {{3, 15}, {15, 3}, {3, 3}}},
      {19, 5, {{3, 15}, {15, 3}, {3, 3}, {15, 15}, {9, 9}}},
      {19, 6, {{3, 15}, {15, 3}, {3, 3}, {15, 15}, {3, 9}, {15, 9}}},
      {19, 9, {{3, 15}, {15, 3}, {3, 3}, {15, 15}, {3, 9}, {15, 9}, {9, 15}, {9, 3}, {9, 9}}},
      {13, 4, {{3, 9}, {9, 3}, {3, 3}, {9, 9}}},
      {9, 7, {{2, 6}, {6, 2}, {2, 2}, {6, 6}, {2, 4}, {6, 4}, {4, 4}}},
      {7, 4, {{2, 4}, {4, 2}, {2, 2}, {4, 4}}},
      {8, 2, {{2, 5}, {5, 2}}},
      {25, 8, {{3, 21}, {21, 3}, {3, 3}, {21, 21}, {3, 12}, {21, 12}, {12, 21}, {12, 3}}},
      {7, 5, {}},
      {24, 5, {}},
      {19, 1, {}},
      {19, 10, {}},
      {6, 2, {}},
      {26, 2, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Board::FixedHandicapPoints(c.size, c.stones), c.want)
        << c.size << "x" << c.size << ", " << c.stones << " stones";
  }
}

TEST(BoardTest, PlaceFixedHandicap) {
  Board board(9);
  EXPECT_FALSE(board.PlaceFixedHandicap(10));
  EXPECT_TRUE(board.Stones(1).empty());
  ASSERT_TRUE(board.PlaceFixedHandicap(5));
  EXPECT_EQ(board.Stones(1), (std::vector<std::pair<int64_t, int64_t>>{
                                 {2, 2}, {6, 2}, {4, 4}, {2, 6}, {6, 6}}));
  EXPECT_FALSE(Board(5).PlaceFixedHandicap(2));
}

TEST(BoardTest, PlaceFreeHandicap) {
  using Points = std::vector<std::pair<int64_t, int64_t>>;
  const Points refused[] = {
      {},
      {{2, 2}},
      {{2, 2}, {2, 2}},
      {{2, 2}, {-1, -1}},
      {{2, 2}, {9, 0}},
      {{0, 0}, {1, 0}, {0, 1}, {1, 1}},  // every point of the 2x2 board
  };
  for (const Points& points : refused) {
    Board board(points.size() == 4 ? 2 : 9);
    EXPECT_FALSE(board.PlaceFreeHandicap(points)) << testing::PrintToString(points);
    EXPECT_TRUE(board.Stones(1).empty()) << testing::PrintToString(points);
  }
  Board board(9);
  ASSERT_TRUE(board.PlaceFreeHandicap({{6, 2}, {2, 6}, {4, 4}}));
  EXPECT_EQ(board.Stones(1), (Points{{6, 2}, {4, 4}, {2, 6}}));
}

TEST(BoardTest, AreaCount) {
  struct Case {
    std::vector<std::string> rows;
    int64_t black, white;
  };
  const Case cases[] = {
      {{"...", "...", "..."}, 0, 0},
      {{"...", ".X.", "..."}, 9, 0},
      // The middle column touches both colours and counts for neither.
      {{"X.O", "X.O", "X.O"}, 3, 3},
      {{"XO.", "XO.", "XO."}, 3, 6},
      // Stones count whatever their state: no dead stones are taken off.
      {{"XXXX", "X..X", "X.OX", "XXXX"}, 12, 1},
      {{"X...", "....", "....", "...."}, 16, 0},
  };
  for (const Case& c : cases) {
    const Board::Area area = FromRows(c.rows, kChinese).Count();
    EXPECT_EQ(area.black, c.black) << testing::PrintToString(c.rows);
    EXPECT_EQ(area.white, c.white) << testing::PrintToString(c.rows);
  }
}

TEST(BoardTest, MoveErrorTexts) {
  EXPECT_EQ(MoveErrorText(MoveError::kOffBoard), "off the board");
  EXPECT_EQ(MoveErrorText(MoveError::kOccupied), "occupied point");
  EXPECT_EQ(MoveErrorText(MoveError::kSuicide), "suicide");
  EXPECT_EQ(MoveErrorText(MoveError::kKo), "ko");
  EXPECT_EQ(MoveErrorText(MoveError::kSuperko), "superko");
}

}  // namespace
}  // namespace stonerec
