#include "textutil/shown_text.h"

#include <string>

#include "gtest/gtest.h"

namespace textutil {
namespace {

TEST(ShownTextTest, ControlCharactersAndBadBytesAreReplaced) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"demo 1.0", "demo 1.0"},
      {"囲碁 エンジン", "囲碁 エンジン"},
      {"red\x1b[31m", "red\ufffd[31m"},
      {"a\tb\nc\r\nd", "a b c  d"},
      {std::string("nul\0", 4), "nul\ufffd"},
      {"del\x7f", "del\ufffd"},
      {"c1\xc2\x9b" "2J", "c1\ufffd2J"},  // U+009B, the one-character CSI
      {"bad\xff\xc3", "bad\ufffd\ufffd"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.text), c.shown) << c.text;
  EXPECT_EQ(TerminalText("line 1\nline\x1b 2\r\n"), "line 1\nline\ufffd 2 \n");
}

TEST(ShownTextTest, LongTextsEndInAnEllipsisWithinTheLimit) {
  EXPECT_EQ(ShownText(std::string(64, 'a')), std::string(64, 'a'));
  EXPECT_EQ(ShownText(std::string(65, 'a')), std::string(63, 'a') + "\u2026");
  std::string wide;
  for (int i = 0; i < 70; ++i) wide += "碁";
  std::string cut;
  for (int i = 0; i < 3; ++i) cut += "碁";
  EXPECT_EQ(ShownText(wide, 4), cut + "\u2026");  // characters, not bytes
  EXPECT_EQ(ShownText(std::string(1000, 'a'), 0), std::string(1000, 'a'));
}

TEST(ShownTextTest, DisplayWidthCountsTerminalColumns) {
  const std::pair<std::string, size_t> cases[] = {
      {"abc", 3}, {"囲碁", 4}, {"エンジン 2", 10}, {"e\u0301", 1}, {"\xff", 1}, {"", 0},
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(DisplayWidth(text), width) << text;
}

TEST(ShownTextTest, ColumnsAlignByTerminalWidth) {
  // Wide characters take two columns; a short row pads only its own cells.
  EXPECT_EQ(Columns({{"engine", "wins"}, {"围棋", "3"}, {"x"}}),
            "engine  wins\n"
            "围棋    3\n"
            "x\n");
  EXPECT_EQ(Columns({}), "");
}

}  // namespace
}  // namespace textutil
