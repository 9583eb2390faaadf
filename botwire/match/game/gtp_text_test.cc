#include "botwire/match/game/gtp_text.h"

#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"

namespace botwire::match::game {
namespace {

TEST(MoveAnswerTest, Forms) {
  struct Case {
    std::string_view text;
    int64_t size;
    MoveAnswer::Kind kind;
    Point point;
  };
  const Case cases[] = {
      {"D4", 19, MoveAnswer::kPoint, {3, 15}},
      {" q16\r\n", 19, MoveAnswer::kPoint, {15, 3}},
      {"J9", 9, MoveAnswer::kPoint, {8, 0}},
      {"A1", 2, MoveAnswer::kPoint, {0, 1}},
      {"Z25", 25, MoveAnswer::kPoint, {24, 0}},
      {"PASS", 19, MoveAnswer::kPass, {-1, -1}},
      {"Resign", 19, MoveAnswer::kResign, {}},
      {"I5", 19, MoveAnswer::kUnreadable, {}},   // no column I
      {"K5", 9, MoveAnswer::kOffBoard, {}},    // a vertex, off a 9x9 board
      {"D10", 9, MoveAnswer::kOffBoard, {}},
      {"D0", 19, MoveAnswer::kOffBoard, {}},
      {"Z999", 25, MoveAnswer::kOffBoard, {}},
      {"Z9999", 25, MoveAnswer::kUnreadable, {}},
      {"D-1", 19, MoveAnswer::kUnreadable, {}},
      {"D+4", 19, MoveAnswer::kUnreadable, {}},
      {"D", 19, MoveAnswer::kUnreadable, {}},
      {"", 19, MoveAnswer::kUnreadable, {}},
      {"D4 D5", 19, MoveAnswer::kUnreadable, {}},
      {"3D", 19, MoveAnswer::kUnreadable, {}},
      {"\xc3\x84" "4", 19, MoveAnswer::kUnreadable, {}},
  };
  for (const Case& c : cases) {
    const MoveAnswer got = ReadMoveAnswer(c.text, c.size);
    EXPECT_EQ(got.kind, c.kind) << c.text;
    if (c.kind == MoveAnswer::kPoint || c.kind == MoveAnswer::kPass) {
      EXPECT_EQ(got.point, c.point) << c.text;
    }
  }
  EXPECT_EQ(VertexText({-1, -1}, 19), "pass");
  EXPECT_EQ(VertexText({8, 0}, 19), "J19");
}

TEST(FreeHandicapTest, AnswersOfPlaceFreeHandicap) {
  struct Case {
    std::string_view text;
    int64_t size, asked;
    std::vector<Point> points;  // empty: refused with `why`
    std::string why;
  };
  const Case cases[] = {
      {"D4 Q16", 19, 2, {{3, 15}, {15, 3}}, ""},
      {" c3\tG7 \n", 9, 4, {{2, 6}, {6, 2}}, ""},  // fewer than asked is allowed
      {"D4", 19, 4, {}, "1 stones, want 2 to 4"},
      {"", 19, 2, {}, "0 stones, want 2 to 2"},
      {"D4 Q16 K10", 19, 2, {}, "3 stones, want 2 to 2"},
      {"D4 pass", 19, 2, {}, "pass is no point of the board"},
      {"D4 Z9", 19, 2, {}, "Z9 is no point of the board"},
      {"D4 d4", 19, 3, {}, "d4 twice"},
  };
  for (const Case& c : cases) {
    std::vector<Point> points;
    std::string why;
    const bool read = ReadFreeHandicap(c.text, c.size, c.asked, &points, &why);
    EXPECT_EQ(read, !c.points.empty()) << c.text;
    EXPECT_EQ(points, c.points) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// final_status_list and fixed_handicap answers: sets of points, whatever
// the order, case or lines the engine writes them in.
TEST(PointListTest, AnswersOfFinalStatusListAndFixedHandicap) {
  struct Case {
    std::string_view text;
    int64_t size;
    bool read;
    std::vector<Point> points;
    std::string shown;  // PointListText of the points read
  };
  const Case cases[] = {
      {"", 9, true, {}, "none"},
      {" \n", 9, true, {}, "none"},
      {"J9 D4", 12, true, {{8, 3}, {3, 8}}, "J9 D4"},  // sorted from the top
      {"d4 j9", 12, true, {{8, 3}, {3, 8}}, "J9 D4"},
      {"G7\nC3 c3\n  H6\n", 9, true, {{6, 2}, {7, 3}, {2, 6}}, "G7 H6 C3"},  // one line a group
      {"G7 pass", 9, false, {}, ""},
      {"G7 K9", 9, false, {}, ""},
      {"G7 alive", 9, false, {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<Point> points = {{0, 0}};
    EXPECT_EQ(ReadPointList(c.text, c.size, &points), c.read) << c.text;
    if (!c.read) {
      EXPECT_EQ(points, (std::vector<Point>{{0, 0}})) << c.text;
      continue;
    }
    EXPECT_EQ(points, c.points) << c.text;
    EXPECT_EQ(PointListText(points, c.size), c.shown) << c.text;
  }
}

TEST(ScoreTest, ReadsAndCompares) {
  struct Case {
    std::string_view text;
    bool read;
    Score score;
    std::string result;
  };
  const Case cases[] = {
      {"B+3.5", true, {1, 3.5}, "B+3.5"},
      {" w+12.0 \n", true, {-1, 12}, "W+12"},
      {"W+0.25", true, {-1, 0.25}, "W+0.25"},
      {"0", true, {0, 0}, "0"},
      {"B+0", true, {0, 0}, "0"},
      {"W+0.0", true, {0, 0}, "0"},
      {"B+R", false, {}, ""},
      {"B+", false, {}, ""},
      {"B+-3", false, {}, ""},
      {"B++3", false, {}, ""},
      {"B+inf", false, {}, ""},
      {"B+nan", false, {}, ""},
      {"X+3", false, {}, ""},
      {"B3.5", false, {}, ""},
      {"", false, {}, ""},
      {"B+3.5 W+1", false, {}, ""},
  };
  for (const Case& c : cases) {
    Score got{7, 7};
    EXPECT_EQ(ReadScore(c.text, &got), c.read) << c.text;
    if (!c.read) continue;
    EXPECT_EQ(got, c.score) << c.text;
    EXPECT_EQ(ScoreResult(got), c.result) << c.text;
  }
  // Scores are compared as read, not as written.
  Score a, b;
  ASSERT_TRUE(ReadScore("B+3.50", &a));
  ASSERT_TRUE(ReadScore("b+3.5", &b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(WinResult(1, "R"), "B+R");
  EXPECT_EQ(WinResult(-1, "T"), "W+T");
}

}  // namespace
}  // namespace botwire::match::game
