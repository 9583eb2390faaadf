#include "stonerec/sgfwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "stonerec/constants.h"
#include "stonerec/sgfparser.h"
#include "testsupport/files.h"

namespace stonerec {
namespace {

// A point as far as the writer promises to keep it: "x,y" for both
// coordinates in 0..30, "pass" for a pass and for (19, 19) (written "tt"),
// "?" for anything else.
std::string Point(int64_t x, int64_t y) {
  if ((x == -1 && y == -1) || (x == 19 && y == 19)) return "pass";
  if (x < 0 || x > 30 || y < 0 || y > 30) return "?";
  return std::to_string(x) + "," + std::to_string(y);
}

// Each node of the main line as "AB[p]..AW[p]..B[p]": the Black stones
// first, as the writer orders them, then the White ones, then the move.
std::vector<std::string> Line(const GameRecord& game) {
  std::vector<std::string> line;
  for (const RecordNode& node : game.Nodes) {
    std::string text;
    for (int64_t color : {Black, White}) {
      for (const RecordStone& s : node.Setup) {
        if (s.C != color) continue;
        text += color == Black ? "AB[" : "AW[";
        text += Point(s.X, s.Y) + "]";
      }
    }
    if (node.C == Black || node.C == White) {
      text += node.C == Black ? "B[" : "W[";
      text += Point(node.X, node.Y) + "]";
    }
    line.push_back(text);
  }
  return line;
}

// The game as ParseSgf reads back what WriteSgf wrote.
GameRecord ReadBack(const GameRecord& game) {
  return MainLineOf(ParseSgf(WriteSgf(game)));
}

RecordNode MoveNode(int64_t c, int64_t x, int64_t y, std::string comment = "") {
  RecordNode node;
  node.C = c, node.X = x, node.Y = y;
  node.Comment = std::move(comment);
  return node;
}

TEST(WriteSgfTest, WritesAWholeGame) {
  GameRecord game;
  game.Application = "botwire-match:1.0";
  game.Black = "demo";
  game.White = "test engine";
  game.Date = "2024-05-01";
  game.Result = "W+3.5";
  game.Rules = "Chinese";
  game.Size = 9;
  game.Komi = 6.5;
  game.Handicap = 2;
  RecordNode root;
  root.Setup = {{Black, 2, 6}, {Black, 6, 2}};
  game.Nodes.push_back(root);
  game.MainTime = "600";
  game.Overtime = "5x30 byo-yomi";
  game.Nodes.push_back(MoveNode(White, 4, 4, "E5 visits 120 winrate 48.20%"));
  game.Nodes.back().TimeLeft = "598.25";
  game.Nodes.push_back(MoveNode(Black, -1, -1));
  game.Nodes.back().TimeLeft = "30";
  game.Nodes.back().OvertimeLeft = "4";
  game.Nodes.push_back(MoveNode(White, 0, 8, "dead: A9"));
  // The last node marks the territory, whatever order the marks come in.
  game.Territory = {{White, 8, 8}, {Black, 0, 0}, {White, 0, 8}, {Black, 1, 0}};

  EXPECT_EQ(WriteSgf(game),
            "(;FF[4]GM[1]CA[UTF-8]AP[botwire-match:1.0]SZ[9]KM[6.5]HA[2]"
            "PB[demo]PW[test engine]DT[2024-05-01]RE[W+3.5]RU[Chinese]TM[600]"
            "OT[5x30 byo-yomi]AB[cg][gc]\n"
            ";W[ee]WL[598.25]C[E5 visits 120 winrate 48.20%]\n"
            ";B[]BL[30]OB[4]\n"
            ";W[ai]TB[aa][ba]TW[ii][ai]C[dead: A9])\n");

  Kifu kifu = ParseSgf(WriteSgf(game));
  EXPECT_EQ(kifu.Size, 9);
  EXPECT_EQ(kifu.Komi, 6.5);
  EXPECT_EQ(kifu.Handicap, 2);
  EXPECT_EQ(kifu.Root->Info["RE"], std::vector<std::string>{"W+3.5"});
  EXPECT_EQ(kifu.Root->Info["TM"], std::vector<std::string>{"600"});
  EXPECT_EQ(kifu.Root->Info["OT"], std::vector<std::string>{"5x30 byo-yomi"});
  EXPECT_EQ(kifu.Root->Info["RU"], std::vector<std::string>{"Chinese"});
  Node* first = kifu.Root->GetChild();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Info["WL"], std::vector<std::string>{"598.25"});
  ASSERT_NE(first->GetChild(), nullptr);
  EXPECT_EQ(first->GetChild()->Info["BL"], std::vector<std::string>{"30"});
  EXPECT_EQ(first->GetChild()->Info["OB"], std::vector<std::string>{"4"});
  EXPECT_EQ(Line(MainLineOf(kifu)), Line(game));
}

TEST(WriteSgfTest, EmptyRecordIsARootWithTheDefaults) {
  const std::string text = "(;FF[4]GM[1]CA[UTF-8]SZ[19]KM[7.5])\n";
  EXPECT_EQ(WriteSgf(GameRecord{}), text);
  // The record of an empty text has a root, and nothing else.
  GameRecord empty = MainLineOf(ParseSgf(""));
  ASSERT_EQ(empty.Nodes.size(), 1u);
  EXPECT_EQ(WriteSgf(empty), text);
  EXPECT_TRUE(MainLineOf(Kifu{}).Nodes.empty());  // no Root at all

  Kifu kifu = ParseSgf(text);
  EXPECT_EQ(kifu.Root->Childrens.size(), 0u);
  EXPECT_EQ(kifu.NodeCount, 0);
}

// Texts are made valid UTF-8, then "]" and "\" are escaped; ParseSgf
// undoes the escapes, so a name and a comment read back as the valid text,
// and the value ends where it should, so the next move still reads.
TEST(WriteSgfTest, EscapesTextsAndMakesThemValidUtf8) {
  struct Case {
    std::string text;
    std::string written;  // the value between the brackets
    std::string read;     // what ParseSgf gives back
  } cases[] = {
      {"plain", "plain", "plain"},
      {"a]b", "a\\]b", "a]b"},
      {"a\\b", "a\\\\b", "a\\b"},
      {"]", "\\]", "]"},
      {"\\]", "\\\\\\]", "\\]"},
      {"[9d]", "[9d\\]", "[9d]"},
      // A soft line break after a last backslash, for readers that end a
      // value at the first "]" after any byte but a backslash.
      {"ends\\", "ends\\\\\\\n", "ends\\"},
      {"\\", "\\\\\\\n", "\\"},
      {"\xe4\xb8\xad (;B[aa])", "\xe4\xb8\xad (;B[aa\\])", "\xe4\xb8\xad (;B[aa])"},
      {"x\xffy", "x\xef\xbf\xbdy", "x\xef\xbf\xbdy"},
      {"\xe4\xb8", "\xef\xbf\xbd\xef\xbf\xbd", "\xef\xbf\xbd\xef\xbf\xbd"},  // cut short: one per byte
      {"bad\xc0\x80]", "bad\xef\xbf\xbd\xef\xbf\xbd\\]", "bad\xef\xbf\xbd\xef\xbf\xbd]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GameRecord game;
    game.Black = c.text;
    game.Nodes.push_back(RecordNode{});
    game.Nodes.push_back(MoveNode(Black, 3, 3, c.text));
    game.Nodes.push_back(MoveNode(White, 15, 15));
    const std::string sgf = WriteSgf(game);
    EXPECT_NE(sgf.find("PB[" + c.written + "]"), std::string::npos) << sgf;

    Kifu kifu = ParseSgf(sgf);
    EXPECT_EQ(kifu.Root->Info["PB"], std::vector<std::string>{c.read});
    ASSERT_EQ(Line(MainLineOf(kifu)), Line(game));
    EXPECT_EQ(kifu.Root->GetChild()->Comment, c.read);
  }
}

TEST(WriteSgfTest, PointsAndPassesReadBack) {
  struct Case {
    int64_t size, x, y;
    std::string written;
    bool same;  // whether ParseSgf gives the point back
  } cases[] = {
      {19, -1, -1, "B[]", true},
      {25, -1, -1, "B[]", true},
      {9, 0, 0, "B[aa]", true},
      {19, 18, 18, "B[ss]", true},
      {25, 24, 0, "B[ya]", true},
      {25, 19, 18, "B[ts]", true},
      {31, 30, 30, "B[\x7f\x7f]", true},
      {25, 19, 19, "B[tt]", true},   // a point on boards over 19 lines
      {19, 19, 19, "B[tt]", false},  // and a pass on the others
      {32, 31, 0, "B[\xc2\x80" "a]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    GameRecord game;
    game.Size = c.size;
    game.Nodes.push_back(MoveNode(Black, c.x, c.y));
    RecordNode second;
    second.Setup = {{White, c.x, c.y}};
    game.Nodes.push_back(second);
    const std::string sgf = WriteSgf(game);
    EXPECT_NE(sgf.find(c.written), std::string::npos) << sgf;
    GameRecord back = ReadBack(game);
    ASSERT_EQ(back.Nodes.size(), 2u);
    EXPECT_EQ(back.Size, c.size);
    const RecordNode& move = back.Nodes[0];
    EXPECT_EQ(move.C, Black);
    EXPECT_EQ(move.X == c.x && move.Y == c.y, c.same);
    ASSERT_EQ(back.Nodes[1].Setup.size(), 1u);
    const RecordStone& stone = back.Nodes[1].Setup[0];
    EXPECT_EQ(stone.C, White);
    EXPECT_EQ(stone.X == c.x && stone.Y == c.y, c.same);
  }
}

TEST(WriteSgfTest, KomiReadsBackAtSinglePrecision) {
  const double kFloat63 = static_cast<double>(6.3f);
  const double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double komi;
    std::string written;
    double read;
  } cases[] = {
      {6.5, "6.5", 6.5},
      {7.5, "7.5", 7.5},
      {0, "0", 0},
      {-3.5, "-3.5", -3.5},
      {375, "375", 375},
      {kFloat63, "6.3", kFloat63},  // what ParseSgf makes of KM[6.3]
      {6.3, "6.3", kFloat63},       // not a float: the nearest one
      {1e-45, "1e-45", static_cast<double>(1e-45f)},
      {kInf, "inf", kInf},
      {-kInf, "-inf", -kInf},
      {1e300, "1e+300", 7.5},  // beyond the float range: the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    GameRecord game;
    game.Komi = c.komi;
    EXPECT_NE(WriteSgf(game).find("KM[" + c.written + "]"), std::string::npos)
        << WriteSgf(game);
    EXPECT_EQ(ReadBack(game).Komi, c.read);
  }
  GameRecord game;
  game.Komi = std::nan("");
  EXPECT_TRUE(std::isnan(ReadBack(game).Komi)) << WriteSgf(game);
}

TEST(WriteSgfTest, SetupStonesAndEmptyNodes) {
  GameRecord game;
  game.Handicap = -2;  // written as it is: anything but 0
  RecordNode root;
  root.Setup = {{White, 1, 1}, {Black, 2, 2}, {0, 3, 3}, {White, -1, -1},
                {Black, 2, 2}};
  game.Nodes.push_back(root);
  game.Nodes.push_back(RecordNode{});
  game.Nodes.push_back(MoveNode(2, 4, 4));  // no colour: no move
  game.Nodes.push_back(MoveNode(White, 5, 5));

  const std::string sgf = WriteSgf(game);
  EXPECT_NE(sgf.find("HA[-2]AB[cc][cc]AW[bb][]\n;\n;\n;W[ff])"),
            std::string::npos)
      << sgf;
  GameRecord back = ReadBack(game);
  EXPECT_EQ(back.Handicap, -2);
  const std::vector<std::string> want = {"AB[2,2]AB[2,2]AW[1,1]AW[pass]", "",
                                         "", "W[5,5]"};
  EXPECT_EQ(Line(back), want);
}

TEST(MainLineOfTest, TakesTheFirstChildEachTime) {
  Kifu kifu = ParseSgf(
      "(;SZ[13]KM[0.5]HA[2]AB[dd][jj]C[root];W[cc]"
      "(;B[ee];AW[aa]AB[bb]W[ff])(;B[gg]))");
  GameRecord game = MainLineOf(kifu);
  EXPECT_EQ(game.Size, 13);
  EXPECT_EQ(game.Komi, 0.5);
  EXPECT_EQ(game.Handicap, 2);
  ASSERT_EQ(game.Nodes.size(), 4u);
  EXPECT_TRUE(game.Nodes[0].Comment.empty());
  const RecordNode& last = game.Nodes[3];
  ASSERT_EQ(last.Setup.size(), 2u);  // in the order read
  EXPECT_EQ(last.Setup[0].C, White);
  EXPECT_EQ(last.Setup[1].C, Black);
  const std::vector<std::string> want = {"AB[3,3]AB[9,9]", "W[2,2]", "B[4,4]",
                                         "AB[1,1]AW[0,0]W[5,5]"};
  EXPECT_EQ(Line(game), want);
}

// Every record of the corpus: read, write, read again; the main lines
// agree on everything the writer promises.
TEST(WriteSgfTest, CorpusRoundTrip) {
  const std::vector<std::string> files = testsupport::EntriesWithExtension(CORPUS_DIR, ".sgf");
  ASSERT_FALSE(files.empty()) << CORPUS_DIR;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    GameRecord first = MainLineOf(ParseSgf(testsupport::ReadFile(path)));
    GameRecord second = ReadBack(first);
    EXPECT_EQ(second.Size, first.Size);
    EXPECT_EQ(second.Handicap, first.Handicap);
    if (!(std::isnan(first.Komi) && std::isnan(second.Komi))) {
      EXPECT_EQ(second.Komi, first.Komi);
    }
    ASSERT_EQ(Line(second), Line(first));
  }
}

}  // namespace
}  // namespace stonerec
