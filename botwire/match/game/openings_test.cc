#include "botwire/match/game/openings.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "stonerec/sgfwriter.h"
#include "testsupport/files.h"

namespace botwire::match::game {
namespace {

// Each record alone in a directory, read for a 9x9 match.
TEST(OpeningsTest, RecordsThatDoNotFitAreRefusedWithTheirName) {
  struct Case {
    const char* sgf;
    std::string refusal;  // after "opening DIR/o.sgf "; empty: read
  };
  const Case cases[] = {
      {"(;SZ[9:5];B[ee])", "has board size \"9:5\", not 9"},
      {"(;SZ[13];B[ee])", "is for 13x13, not 9x9"},
      {"(;B[ee])", "is for 19x19, not 9x9"},
      {"(;SZ[9]C[nothing])", "holds no moves and no stones"},
      {"(;SZ[9]AB[aa];AE[aa])", "holds no moves and no stones"},
      {"(;SZ[9];B[ji])", "has a point off the board"},
      {"(;SZ[9]AW[ia][ja];B[ee])", "has a point off the board"},
      {"(;SZ[9];B[ee];W[ee])", "has an illegal move 2 (W E5): occupied point"},
      // White takes the ko back at once.
      {"(;SZ[9]AB[ba][ab]AW[ca][bb];B[cb];W[aa];B[ba];W[aa])",
       "has an illegal move 3 (B B9): ko"},
      {"(;SZ[9];B[ee];AE[ee])", "removes stones after a move"},
      {"(;SZ[9];B[ee];AB[ee])", "sets a stone on an occupied point after a move"},
      {"(;SZ[9];B[ee];W[cc];B[gg])", "has 3 moves, more than -max-moves 2"},
      {"(;SZ[9];B[ee];W[])", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgf);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.path() + "/o.sgf", c.sgf);
    GameRules rules;
    rules.size = 9;
    rules.max_moves = 2;
    std::vector<stonerec::GameRecord> openings;
    const botwire::Error read = LoadOpenings(dir.path(), rules, &openings);
    if (c.refusal.empty()) {
      EXPECT_TRUE(read.ok()) << read.text();
      EXPECT_EQ(openings.size(), 1u);
    } else {
      EXPECT_EQ(read.text(), "opening " + dir.path() + "/o.sgf " + c.refusal);
    }
  }
}

TEST(OpeningsTest, SetUpBeforeTheFirstMoveBecomesTheRootsStones) {
  testsupport::TempDir dir;
  // AE takes away what AB put; the name's letter case does not matter.
  testsupport::WriteFile(dir.path() + "/A.SGF", "(;SZ[9]AB[aa][bb][cc]AW[dd];AE[bb];B[ee])");
  testsupport::WriteFile(dir.path() + "/b.txt", "(;SZ[9];B[ee])");
  GameRules rules;
  rules.size = 9;
  std::vector<stonerec::GameRecord> openings;
  ASSERT_TRUE(LoadOpenings(dir.path(), rules, &openings).ok());
  ASSERT_EQ(openings.size(), 1u);
  EXPECT_EQ(stonerec::WriteSgf(openings[0]),
            "(;FF[4]GM[1]CA[UTF-8]SZ[9]KM[7.5]AB[aa][cc]AW[dd]\n;B[ee])\n");
}

}  // namespace
}  // namespace botwire::match::game
