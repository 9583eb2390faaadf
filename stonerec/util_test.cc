#include "stonerec/util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace stonerec {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct VertexCase {
  std::string vertex;
  int64_t size;
  int64_t x, y;
};

TEST(StoneToXYTest, ReadsVertices) {
  const VertexCase cases[] = {
      {"Q16", 19, 15, 3},
      {"D4", 19, 3, 15},
      {"K10", 19, 9, 9},
      {"J19", 19, 8, 0},
      {"H1", 19, 7, 18},
      {"T19", 19, 18, 0},
      {"A19", 19, 0, 0},
      {"E5", 9, 4, 4},
      {" q16 ", 19, 15, 3},
      {"\t\r\nQ16\u3000", 19, 15, 3},  // Unicode white space, ideographic too
      {"I5", 19, 8, 14},               // "i" is not skipped: same column as J
      {"J5", 19, 8, 14},
      {"A0", 19, 0, 19},               // no range check
      {"A20", 19, 0, -1},
      {"A+3", 19, 0, 16},
      {"A-3", 19, 0, 22},
      {"A007", 19, 0, 12},
      {"31", 19, -46, 18},             // any first character goes through
      {"\x03" "1", 19, -94, 18},
      {"Z1", 19, 24, 18},
      {"{1", 19, 25, 18},              // 123, above "i": one less
      {"\xC0" "1", 19, 126, 18},       // byte 0xC0 lower-cases to 0xE0
      {"\xFF" "1", 19, 157, 18},
      {"\xC3\xA9", 19, -1, -1},        // UTF-8 "é": rest is no number
  };
  for (const VertexCase& c : cases) {
    EXPECT_EQ(StoneToXY(c.vertex, c.size), std::make_pair(c.x, c.y))
        << "vertex \"" << c.vertex << "\" size " << c.size;
  }
}

TEST(StoneToXYTest, UnreadableTextIsPass) {
  for (std::string_view vertex :
       {"", "   ", "\r\n", "Q", " Q ", "Qx", "Q1x", "Q 16", "Q16 x", "Q0x10",
        "Q+", "Q-", "Q+-1", "Q1.5", "pass", "PASS", "Pass", " pAsS\r",
        "resign", "Q99999999999999999999", "Q9223372036854775808"}) {
    EXPECT_EQ(StoneToXY(vertex, 19), std::make_pair(int64_t{-1}, int64_t{-1}))
        << "vertex \"" << vertex << "\"";
  }
}

TEST(StoneToXYTest, ExtremeRowsAndSizesWrap) {
  EXPECT_EQ(StoneToXY("A-9223372036854775808", 19).second, kMin + 19);
  EXPECT_EQ(StoneToXY("A-9223372036854775808", 0).second, kMin);
  EXPECT_EQ(StoneToXY("A-1", kMax).second, kMin);
  EXPECT_EQ(StoneToXY("A9223372036854775807", kMin).second, 1);
  EXPECT_EQ(StoneToXY("A1", kMin).second, kMax);
}

struct SgfCase {
  int64_t x, y;
  std::string point;
};

TEST(CoorToSgfNodeTest, WritesPoints) {
  const SgfCase cases[] = {
      {15, 3, "pd"},
      {3, 15, "dp"},
      {9, 9, "jj"},
      {18, 0, "sa"},
      {4, 4, "ee"},
      {0, 0, "aa"},
      {18, 18, "ss"},
      {-1, -1, "tt"},
      {0, -1, "at"},  // one -1 alone is "t" for that side only
      {-1, 3, "td"},
      {25, 26, "z{"},
      {-2, 0, "_a"},
      {-97, 0, std::string("\0a", 2)},  // code 0 is a character
      {-98, 0, "\uFFFDa"},
      {0x61, 0, "\xC3\x82" "a"},  // code 194, two bytes of UTF-8
      {0xD800 - 97, 0, "\uFFFDa"},  // a surrogate is no character
      {0x10FFFF - 97, 0, "\U0010FFFFa"},
      {0x110000 - 97, 0, "\uFFFDa"},
      {kMax, kMin, "\uFFFD\uFFFD"},  // 97 + max wraps to a negative code
      {kMin, kMax, "\uFFFD\uFFFD"},
  };
  for (const SgfCase& c : cases) {
    EXPECT_EQ(CoorToSgfNode(c.x, c.y), c.point) << c.x << "," << c.y;
  }
}

struct BoardCase {
  int64_t x, y, size;
  std::string vertex;
};

TEST(CoorToBoardNodeTest, WritesVertices) {
  const BoardCase cases[] = {
      {15, 3, 19, "Q16"},
      {9, 9, 19, "K10"},
      {8, 0, 19, "J19"},   // from 8 on, "i" is skipped
      {7, 18, 19, "H1"},
      {18, 0, 19, "T19"},
      {3, 15, 19, "D4"},
      {4, 4, 9, "E5"},
      {-1, -1, 19, "pass"},
      {-1, 0, 19, "`19"},  // one -1 is no pass; the grave accent stays
      {0, -1, 19, "A20"},
      {0, 20, 19, "A-1"},
      {25, 0, 19, "{19"},  // 97 + 25 + 1: no upper case
      {127, 0, 19, "\xC3\x81" "19"},  // code 225, "á" upper-cases to "Á"
      {157, 0, 19, "\xC5\xB8" "19"},  // code 255, "ÿ" upper-cases to "Ÿ"
      {-98, 0, 19, "\uFFFD" "19"},
      {kMax, 0, 19, "\uFFFD" "19"},
      {0, kMin, 19, "A-9223372036854775789"},  // 19 - min wraps
      {0, kMin, 0, "A-9223372036854775808"},
      {0, 1, kMin, "A9223372036854775807"},
  };
  for (const BoardCase& c : cases) {
    EXPECT_EQ(CoorToBoardNode(c.x, c.y, c.size), c.vertex)
        << c.x << "," << c.y << " size " << c.size;
  }
}

TEST(CoordinatesTest, VertexRoundTripsThroughBoardPoint) {
  for (int64_t size : {9, 13, 19, 25}) {
    for (int64_t x = 0; x < size; ++x) {
      for (int64_t y = 0; y < size; ++y) {
        const std::string vertex = CoorToBoardNode(x, y, size);
        ASSERT_EQ(StoneToXY(vertex, size), std::make_pair(x, y)) << vertex;
        // "tt" is a pass on every board, so (19, 19) on a larger board
        // does not come back.
        const bool tt = x == 19 && y == 19;
        const std::string point = CoorToSgfNode(x, y);
        ASSERT_EQ(StrToASCII(point, 0), tt ? -1 : x) << point;
        ASSERT_EQ(StrToASCII(point, 1), tt ? -1 : y) << point;
      }
    }
  }
}

struct AsciiCase {
  std::string point;
  int64_t index;
  int64_t value;
};

TEST(StrToASCIITest, ReadsOneCoordinate) {
  const AsciiCase cases[] = {
      {"pd", 0, 15},  {"pd", 1, 3},   {"ss", 0, 18},   {"ss", 1, 18},
      {"tt", 0, -1},  {"tt", 1, -1},  {"", 0, -1},     {"", 1, -1},
      {"ta", 0, 19},  {"at", 1, 19},  {"Aa", 0, -32},  {"pdz", 1, 3},
      {"p", 0, 15},   {"p", 1, -1},   // no byte at index 1
      {"pd", 2, -1},  {"pd", -1, -1}, {"pd", kMax, -1}, {"pd", kMin, -1},
      {"\xFF" "a", 0, 158}, {std::string(1, '\0') + "a", 0, -97},
  };
  for (const AsciiCase& c : cases) {
    EXPECT_EQ(StrToASCII(c.point, c.index), c.value)
        << "\"" << c.point << "\" at " << c.index;
  }
}

}  // namespace
}  // namespace stonerec
