#include "stonerec/sgfparser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "stonerec/constants.h"
#include "testsupport/files.h"

namespace stonerec {
namespace {

// A node's move and set-up stones: "." for no move, "B3,3" for a move,
// each stone as "+W0,0".
std::string Move(const Node& node) {
  // Built with append: GCC 12 warns (-Wrestrict) on chains of + here.
  std::string out;
  const auto point = [&out](const Node& n) {
    out.append(n.GetColor());
    out.append(std::to_string(n.X));
    out.push_back(',');
    out.append(std::to_string(n.Y));
  };
  if (node.C == 0) {
    out = ".";
  } else {
    point(node);
  }
  for (const Node& stone : node.Steup) {
    out.push_back('+');
    point(stone);
  }
  return out;
}

// The tree below `node` written like SGF: ";" before a single child,
// "(;...)" around each of several. Recursive: for small fixtures only.
std::string Shape(const Node& node) {
  std::string out = Move(node);
  if (node.Childrens.size() == 1) return out + ";" + Shape(*node.Childrens[0]);
  for (const auto& child : node.Childrens) out += "(;" + Shape(*child) + ")";
  return out;
}

TEST(ParseSgfTest, TextWithoutNodesGivesABareRoot) {
  for (std::string_view text : {"", " \n\t", "no tokens [here] AB[cc]", "]]["}) {
    Kifu kifu = ParseSgf(text);
    ASSERT_NE(kifu.Root, nullptr);
    EXPECT_EQ(Shape(*kifu.Root), ".") << text;
    EXPECT_EQ(kifu.Size, 19);
    EXPECT_EQ(kifu.Komi, 7.5);
    EXPECT_EQ(kifu.Handicap, 0);
    EXPECT_EQ(kifu.NodeCount, 0);
    EXPECT_EQ(kifu.CurNode, kifu.Root.get());
    EXPECT_EQ(kifu.CurPos.Size, 19);
    EXPECT_EQ(kifu.CurPos.Schema, std::vector<int64_t>(361, 0));
    EXPECT_EQ(kifu.SgfStr, text);
    EXPECT_TRUE(kifu.Root->Info.empty());
  }
}

TEST(ParseSgfTest, TreeShape) {
  const struct {
    std::string_view text;
    std::string_view shape;
    int64_t node_count;
  } cases[] = {
      {"(;B[dd];W[pd])", "B3,3;W15,3", 2},
      {";B[dd];W[pd]", "B3,3;W15,3", 2},
      {"(;GM[1];B[aa];W[bb](;B[cc];W[dd])(;B[ee]))",
       ".;B0,0;W1,1(;B2,2;W3,3)(;B4,4)", 5},
      // The second game tree's first node merges into the root.
      {"(;SZ[9]AB[aa];B[bb])(;SZ[13]AB[cc];W[dd])",
       ".+B0,0+B2,2(;B1,1)(;W3,3)", 2},
      // Extra ")" return to the bottom entry, here none: the root again.
      {"(;B[aa](;W[bb]))));B[cc]", "B2,2;W1,1", 3},
      {");B[aa])", "B0,0", 1},
      // Without an outer "(" the bottom entry is the root itself.
      {";B[aa](;W[bb](;B[cc]))));W[dd]", "B0,0(;W1,1;B2,2)(;W3,3)", 4},
      {"(;B[aa];;W[bb])", "B0,0;.;W1,1", 2},
      {"(\n;B [aa]\r\n;\tW\n[bb] C[x] \f)", "B0,0;W1,1", 2},
      // White space between the values of a property, a set-up list
      // broken over lines: every value belongs to the property, and a ";"
      // or "(" inside a value is no token.
      {"(;AB[dd] [pp]AW[qq];B[cc])", ".+B3,3+B15,15+W16,16;B2,2", 1},
      {"(;SZ[9]AB[dd] [pp]C[a;b(c]W[ee])", "W4,4+B3,3+B15,15", 1},
      {"(;AB[aa]\n  [bb]\r\n\t[cc]\n;W[dd] [ee])", ".+B0,0+B1,1+B2,2;W3,3", 1},
      // Lower-case letters of an identifier do not count: "Bx" is "B",
      // "CoPyright" is "CP"; one without a capital is dropped alone.
      {"(;B[aa]Bx[cc]W[dd];W[bb])", "W3,3;W1,1", 4},
      {"(;SZ[9];CoPyright[x]B[ee];W[ff])", ".;B4,4;W5,5", 2},
      {"(;AddBlack[aa]AddWhite[bb];bad[x]W[cc])", ".+B0,0+W1,1;W2,2", 1},
      {"(;C[a;b(c)d]B[aa];W[bb])", "B0,0;W1,1", 2},
      // An escaped "]" does not end a value; an escaped backslash before
      // the "]" does not keep it open.
      {"(;C[ab\\];B[cc]GN[d])", ".", 0},
      {"(;C[C:\\\\]B[ee];W[ff])", "B4,4;W5,5", 2},
      {"(;C[\\\\\\]]B[ee])", "B4,4", 1},
      {"(;B[aa](;W[bb];B[cc])(;W[dd]W[ee]))", "B0,0(;W1,1;B2,2)(;W4,4)", 5},
  };
  for (const auto& tc : cases) {
    Kifu kifu = ParseSgf(tc.text);
    EXPECT_EQ(Shape(*kifu.Root), tc.shape) << tc.text;
    EXPECT_EQ(kifu.NodeCount, tc.node_count) << tc.text;
    EXPECT_EQ(kifu.CurNode, kifu.Root.get());
    EXPECT_EQ(kifu.SgfStr, tc.text);
  }
}

TEST(ParseSgfTest, ParentsPointUp) {
  Kifu kifu = ParseSgf("(;B[aa](;W[bb];B[cc])(;W[dd]))");
  const Node* root = kifu.Root.get();
  EXPECT_EQ(root->Parent, nullptr);
  ASSERT_EQ(root->Childrens.size(), 2u);
  EXPECT_EQ(root->Childrens[0]->Parent, root);
  EXPECT_EQ(root->Childrens[1]->Parent, root);
  EXPECT_EQ(root->Childrens[0]->GetChild()->Parent, root->Childrens[0].get());
}

TEST(ParseSgfTest, Comments) {
  const struct {
    std::string_view text;
    std::string_view comment;
  } cases[] = {
      {"(;C[a;b(c)d])", "a;b(c)d"},
      {"(;C[say \\] hi])", "say ] hi"},
      {"(;C[x\\\\]y])", "x\\"},
      {"(;C[C:\\\\]B[ee])", "C:\\"},
      {"(;C[ab\\];B[cc]GN[d])", "ab];B[cc"},
      {"(;C[\\a\\:b])", "a:b"},
      // Soft line breaks go, in all four forms; hard ones stay as written.
      {"(;C[one\\\ntwo\\\r\nthree\\\rfour\\\n\rfive])", "onetwothreefourfive"},
      {"(;C[tab\there\\\tx])", "tab\there\tx"},
      {"(;C[a][b])", "ab"},
      {"(;C[a] \n[b])", "ab"},
      {"(;SZ[9]AB[dd] [pp]C[a;b(c]W[ee])", "a;b(c"},
      {"(;C[first]C[second])", "second"},
      {"(;C[])", ""},
      {"(;C[a\\!\\b])", "ab"},
      {"(;C[\\!\\!\\x])", "!x"},
      {"(;C[\n two\r\nlines ])", "\n two\r\nlines "},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(ParseSgf(tc.text).Root->Comment, tc.comment) << tc.text;
  }
}

TEST(ParseSgfTest, OtherPropertiesGoToInfo) {
  Kifu kifu = ParseSgf("(;GN[a][b]PB[x]GN[c\\!\\d][]XX[];B[aa]PW[y])");
  using Info = std::map<std::string, std::vector<std::string>>;
  EXPECT_EQ(kifu.Root->Info,
            (Info{{"GN", {"cd", ""}}, {"PB", {"x"}}, {"XX", {""}}}));
  EXPECT_EQ(kifu.Root->GetChild()->Info, (Info{{"PW", {"y"}}}));
}

// Text values come out as the text they stand for; SimpleText is one line.
// Values of other types keep every byte.
TEST(ParseSgfTest, TextValuesInInfo) {
  const struct {
    std::string_view text;
    std::string_view identifier;
    std::string_view value;
  } cases[] = {
      {"(;GC[a \\] b\\\nc\nd])", "GC", "a ] bc\nd"},
      {"(;GN[Game\\\none]PB[Lee\r\nSedol])", "GN", "Gameone"},
      {"(;GN[Game\\\none]PB[Lee\r\nSedol])", "PB", "Lee Sedol"},
      {"(;PW[a\n\rb\tc\\\td\\\\e])", "PW", "a b c d\\e"},
      {"(;RE[W+\\]])", "RE", "W+]"},
      {"(;PlayerBlack[x\\]y])", "PB", "x]y"},
      {"(;AP[name\\:x:1.0])", "AP", "name\\:x:1.0"},  // composed: as written
      {"(;LB[aa:\\]])", "LB", "aa:\\]"},
      {"(;XX[a\\]b\nc])", "XX", "a\\]b\nc"},
  };
  for (const auto& tc : cases) {
    const Kifu kifu = ParseSgf(tc.text);
    const auto found = kifu.Root->Info.find(std::string(tc.identifier));
    ASSERT_NE(found, kifu.Root->Info.end()) << tc.text;
    EXPECT_EQ(found->second, std::vector<std::string>{std::string(tc.value)})
        << tc.text;
  }
}

TEST(ParseSgfTest, Moves) {
  const struct {
    std::string_view text;
    int64_t x, y, c;
  } cases[] = {
      {"(;B[tt])", -1, -1, Black},
      {"(;SZ[19]B[tt])", -1, -1, Black},
      // On a larger board "tt" is a point, whenever the size is read.
      {"(;SZ[21]B[tt])", 19, 19, Black},
      {"(;B[tt]SZ[25])", 19, 19, Black},
      {"(;SZ[21]B[])", -1, -1, Black},
      {"(;SZ[21]B[tt]W[])", -1, -1, White},
      {"(;SZ[21]B[]W[tt])", 19, 19, White},
      {"(;SZ[9]W[])", -1, -1, White},
      {"(;W[sa])", 18, 0, White},
      {"(;B[cc][dd])", 2, 2, Black},
      {"(;B[a])", 0, -1, Black},  // a one-letter point has row -1
      {"(;B[A])", -32, -1, Black},
      {"(;B[aa]W[bb])", 1, 1, White},
  };
  for (const auto& tc : cases) {
    Kifu kifu = ParseSgf(tc.text);
    EXPECT_EQ(kifu.Root->X, tc.x) << tc.text;
    EXPECT_EQ(kifu.Root->Y, tc.y) << tc.text;
    EXPECT_EQ(kifu.Root->C, tc.c) << tc.text;
  }
  EXPECT_EQ(ParseSgf("(;B[aa]W[bb])").NodeCount, 2);
}

TEST(ParseSgfTest, SetupStonesAddUp) {
  Kifu kifu = ParseSgf("(;AB[aa:cc][dd]AW[tt][]AB[ee];AW[ff])");
  EXPECT_EQ(Shape(*kifu.Root),
            ".+B0,0+B1,0+B2,0+B0,1+B1,1+B2,1+B0,2+B1,2+B2,2+B3,3"
            "+W-1,-1+W-1,-1+B4,4;.+W5,5");
  EXPECT_EQ(kifu.NodeCount, 0);
  for (const Node& stone : kifu.Root->Steup) {
    EXPECT_EQ(stone.Parent, nullptr);
    EXPECT_TRUE(stone.Childrens.empty());
    EXPECT_TRUE(stone.Info.empty());
  }
}

// A rectangle stands for its points, row by row, whichever corners it
// names; other values with a colon are single points as before.
TEST(ParseSgfTest, CompressedPointLists) {
  const struct {
    std::string_view text;
    std::string_view shape;
  } cases[] = {
      {"(;AW[ab:bc])", ".+W0,1+W1,1+W0,2+W1,2"},
      {"(;AW[bc:ab])", ".+W0,1+W1,1+W0,2+W1,2"},
      {"(;AB[ba:ab])", ".+B0,0+B1,0+B0,1+B1,1"},
      {"(;AB[dd:dd][cc])", ".+B3,3+B2,2"},
      {"(;SZ[21]AB[ss:tt])", ".+B18,18+B19,18+B18,19+B19,19"},
      {"(;AB[a:bc])", ".+B0,-39"},
      {"(;AB[aa:b])", ".+B0,0"},
      {"(;B[aa:bb])", "B0,0"},  // a move is one point
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(Shape(*ParseSgf(tc.text).Root), tc.shape) << tc.text;
  }
  EXPECT_EQ(ParseSgf("(;AE[aa:ss])").Root->Info.at("AE").size(), 361u);
  EXPECT_EQ(ParseSgf("(;AE[ab:ba][cc])").Root->Info.at("AE"),
            (std::vector<std::string>{"aa", "ba", "ab", "bb", "cc"}));
  // A whole board in a record of a few bytes is fine; text that would
  // expand to far more points than it has bytes adds none of them.
  EXPECT_EQ(ParseSgf("(;AB[aa:ss])").Root->Steup.size(), 361u);
  EXPECT_EQ(ParseSgf("(;AB[A!:~~][aa])").Root->Steup.size(), 1u);
  // So is a collection of problems that each clear the board first.
  std::string problems = "(;GM[1]SZ[19]";
  for (int i = 0; i < 200; ++i) problems += "(;AE[aa:ss]AB[dd]AW[pp]C[problem])";
  problems += ")";
  Kifu collection;
  ASSERT_TRUE(ReadSgf(problems, &collection).ok());
  ASSERT_EQ(collection.Root->Childrens.size(), 200u);
  for (const auto& problem : collection.Root->Childrens) {
    EXPECT_EQ(problem->Info.at("AE").size(), 361u);
  }
}

TEST(ParseSgfTest, SetupTtIsAPointOnLargeBoards) {
  EXPECT_EQ(Shape(*ParseSgf("(;AB[tt][]SZ[21];AW[tt])").Root),
            ".+B19,19+B-1,-1;.+W19,19");
  EXPECT_EQ(Shape(*ParseSgf("(;AB[tt][]SZ[19];AW[tt])").Root),
            ".+B-1,-1+B-1,-1;.+W-1,-1");
}

TEST(ReadSgfTest, ReportsThePointsOffTheBoard) {
  const struct {
    std::string_view text;
    std::string_view error;  // empty: none
  } cases[] = {
      {"(;SZ[9];B[ee];W[ii])", ""},
      {"(;B[tt];W[];B[ss])", ""},
      {"(;SZ[21]AB[tt];B[uu])", ""},
      {"(;SZ[9];B[jj])", "B[jj] in node 1 is off the 9x9 board"},
      {"(;SZ[9]AB[aa][zz])", "AB[zz] in node 0 is off the 9x9 board"},
      {"(;SZ[9];B[aa](;W[bb])(;W[ij]))", "W[ij] in node 2 is off the 9x9 board"},
      {"(;SZ[9];B[aa](;W[bb];B[ja])(;W[jb]))", "B[ja] in node 3 is off the 9x9 board"},
      {"(;AW[tt])", "AW[] in node 0 is off the 19x19 board"},
      {"(;B[a])", "B[a] in node 0 is off the 19x19 board"},
      {"(;SZ[9]AB[aa:jj])", "AB[ja] in node 0 is off the 9x9 board"},
      {"(;B[\x01" "A])", "B[\xef\xbf\xbd" "A] in node 0 is off the 19x19 board"},
      {"(;SZ[0];B[aa])", "B[aa] in node 1 is off the 0x0 board"},
      {"(;AB[A!:~~])", "AB[A!:~~] in node 0 expands to too many points"},
  };
  for (const auto& tc : cases) {
    Kifu kifu;
    const botwire::Error error = ReadSgf(tc.text, &kifu);
    EXPECT_EQ(error.ok(), tc.error.empty()) << tc.text;
    EXPECT_EQ(error.text(), tc.error) << tc.text;
    // The record is read whole all the same.
    ASSERT_NE(kifu.Root, nullptr);
    EXPECT_EQ(kifu.SgfStr, tc.text);
  }
  Kifu kifu;
  ASSERT_FALSE(ReadSgf("(;SZ[9];B[aa];W[zz];B[bb])", &kifu).ok());
  EXPECT_EQ(Shape(*kifu.Root), ".;B0,0;W25,25;B1,1");
}

// Real records stand on their boards: none is reported.
TEST(ReadSgfTest, CorpusRecordsAreOnTheirBoards) {
  const std::vector<std::string> files = testsupport::EntriesWithExtension(CORPUS_DIR, ".sgf");
  ASSERT_FALSE(files.empty()) << CORPUS_DIR;
  for (const std::string& path : files) {
    Kifu kifu;
    const botwire::Error error = ReadSgf(testsupport::ReadFile(path), &kifu);
    EXPECT_TRUE(error.ok()) << path << ": " << error.text();
    EXPECT_GT(kifu.NodeCount, 0) << path;
  }
}

TEST(ParseSgfTest, GameInformation) {
  const double kInf = std::numeric_limits<double>::infinity();
  const struct {
    std::string_view text;
    int64_t size;
    double komi;
    int64_t handicap;
    size_t entries;
  } cases[] = {
      {"(;SZ[9])", 9, 7.5, 0, 81},
      {"(;B[aa](;W[bb])(;SZ[9]))", 9, 7.5, 0, 81},
      {"(;SZ[13];SZ[9])", 9, 7.5, 0, 81},
      {"(;SZ[+13])", 13, 7.5, 0, 169},
      {"(;SZ[19:19])", 19, 7.5, 0, 361},
      {"(;SZ[ 9])", 19, 7.5, 0, 361},
      {"(;SZ[9.0])", 19, 7.5, 0, 361},
      {"(;SZ[99999999999999999999])", 19, 7.5, 0, 361},
      {"(;SZ[-3])", -3, 7.5, 0, 9},
      {"(;SZ[100000000])", 100000000, 7.5, 0, 0},
      {"(;SZ[-100000000])", -100000000, 7.5, 0, 0},
      {"(;SZ[-9223372036854775808])", std::numeric_limits<int64_t>::min(),
       7.5, 0, 0},
      {"(;KM[6.3])", 19, 6.300000190734863, 0, 361},
      {"(;KM[-0.5])", 19, -0.5, 0, 361},
      {"(;KM[6.5e0])", 19, 6.5, 0, 361},
      {"(;KM[six])", 19, 7.5, 0, 361},
      {"(;KM[ 6.5])", 19, 7.5, 0, 361},
      {"(;KM[1e39])", 19, 7.5, 0, 361},  // beyond the float range
      {"(;KM[1e-50])", 19, 0, 0, 361},
      {"(;KM[Inf])", 19, kInf, 0, 361},
      {"(;KM[-infinity])", 19, -kInf, 0, 361},
      {"(;KM[0x10])", 19, 7.5, 0, 361},
      {"(;HA[2])", 19, 7.5, 2, 361},
      {"(;HA[two])", 19, 7.5, 0, 361},
      {"(;HA[2 ])", 19, 7.5, 0, 361},
      {"(;HA[3]HA[x])", 19, 7.5, 0, 361},
      {"(;SZ[9][13]KM[5][6]HA[4][5])", 9, 5, 4, 81},
  };
  for (const auto& tc : cases) {
    Kifu kifu = ParseSgf(tc.text);
    EXPECT_EQ(kifu.Size, tc.size) << tc.text;
    EXPECT_EQ(kifu.Komi, tc.komi) << tc.text;
    EXPECT_EQ(kifu.Handicap, tc.handicap) << tc.text;
    EXPECT_EQ(kifu.CurPos.Size, tc.size) << tc.text;
    EXPECT_EQ(kifu.CurPos.Schema.size(), tc.entries) << tc.text;
  }
  EXPECT_EQ(ParseSgf("(;KM[6.3])").Komi, static_cast<double>(6.3f));
  EXPECT_TRUE(std::isnan(ParseSgf("(;KM[NaN])").Komi));
}

TEST(ParseSgfTest, SecondGameTreeReplacesInformationInTheRoot) {
  Kifu kifu = ParseSgf("(;GN[one]SZ[9]C[a];B[aa])\n(;GN[two]SZ[13];W[bb])");
  EXPECT_EQ(kifu.Size, 13);
  EXPECT_EQ(kifu.CurPos.Schema.size(), 169u);
  EXPECT_EQ(kifu.Root->Info.at("GN"), std::vector<std::string>{"two"});
  EXPECT_EQ(kifu.Root->Comment, "a");
}

TEST(ParseSgfTest, BytesAboveAsciiAreReadOneByOne) {
  // GB2312: every byte of the names is 0x80 or above.
  Kifu gb = ParseSgf(
      "(;GN[\xb5\xda\xd2\xbb\xbe\xd6]PB[\xba\xda\xc6\xe5]"
      "C[\xc6\xe5\xc5\xcc]SZ[9];B[cc])");
  EXPECT_EQ(gb.Root->Info.at("GN"),
            std::vector<std::string>{"\xb5\xda\xd2\xbb\xbe\xd6"});
  EXPECT_EQ(gb.Root->Info.at("PB"), std::vector<std::string>{"\xba\xda\xc6\xe5"});
  EXPECT_EQ(gb.Root->Comment, "\xc6\xe5\xc5\xcc");
  EXPECT_EQ(gb.Size, 9);
  EXPECT_EQ(Shape(*gb.Root), ".;B2,2");

  // Shift-JIS and GBK second bytes count as the ASCII bytes they equal.
  const struct {
    std::string_view text;
    std::string_view comment;
    std::string_view shape;
  } cases[] = {
      {"(;C[\x83\x5c]B[aa];W[bb])", "\x83]B[aa", ".;W1,1"},
      {"(;C[\x81]x]B[aa];W[bb])", "\x81", ".;W1,1"},
      {"(;C[\x81[]B[aa])", "\x81[", "B0,0"},
  };
  for (const auto& tc : cases) {
    Kifu kifu = ParseSgf(tc.text);
    EXPECT_EQ(kifu.Root->Comment, tc.comment) << tc.text;
    EXPECT_EQ(Shape(*kifu.Root), tc.shape) << tc.text;
  }
}

// The nodes of the main line, counted without recursion.
int64_t MainLineLength(const Kifu& kifu) {
  int64_t count = 0;
  kifu.EachNode([&](Node*, int64_t) {
    ++count;
    return false;
  });
  return count;
}

TEST(ParseSgfTest, DeepTreesNeedNoDeepStack) {
  std::string line = "(";
  for (int i = 0; i < 1000000; ++i) line += ";B[aa]";
  line += ")";
  Kifu kifu = ParseSgf(line);
  EXPECT_EQ(kifu.NodeCount, 1000000);
  EXPECT_EQ(MainLineLength(kifu), 1000000);

  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "(;W[bb]";
  nested.append(100000, ')');
  kifu = ParseSgf(nested);
  EXPECT_EQ(kifu.NodeCount, 100000);
  EXPECT_EQ(MainLineLength(kifu), 100000);
}

TEST(ParseSgfTest, UnclosedValuesEverywhere) {
  // Every ";" opens a value that no "]" closes; read in one pass this is
  // quick, by repeated searches it would take hours.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += ";A[";
  Kifu kifu = ParseSgf(text);
  EXPECT_EQ(MainLineLength(kifu), 200000);
  EXPECT_TRUE(kifu.Root->Info.empty());
}

}  // namespace
}  // namespace stonerec
