#include "botwire/match/game/openings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "stonerec/sgfwriter.h"
#include "testsupport/files.h"

namespace botwire::match::game {
namespace {

// Each record read for a 9x9 match with -max-moves 2: alone in a
// directory, and as the second game of a collection whose first is good.
TEST(OpeningsTest, RecordsThatDoNotFitAreRefusedWithTheirName) {
  struct Case {
    const char* sgf;
    std::string refusal;  // after "opening FILE "; empty: read
    int64_t moves = 0;    // -openings-moves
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
      // What follows the cut is not looked at, and -max-moves counts the
      // moves played.
      {"(;SZ[9];B[ee];W[ee])", "", 1},
      {"(;SZ[9];B[ee];AE[ee])", "", 1},
      {"(;SZ[9];B[ee];W[cc];B[gg];W[ji])", "", 2},
      {"(;SZ[9];B[ee];W[cc];B[gg];W[ji])", "has 3 moves, more than -max-moves 2", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgf);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("o.sgf"), c.sgf);
    const std::string collection = dir.path() + "/c/book.sgf";
    ASSERT_EQ(mkdir((dir.path() + "/c").c_str(), 0755), 0);
    testsupport::WriteFile(collection, std::string("(;SZ[9];B[aa])\n") + c.sgf + "\n");
    GameRules rules;
    rules.size = 9;
    rules.max_moves = 2;
    OpeningChoice choice;
    choice.moves = c.moves;
    for (const auto& [path, name, count] :
         {std::tuple{dir.path(), dir.File("o.sgf"), size_t{1}},
          std::tuple{collection, collection + " (game 2)", size_t{2}}}) {
      std::vector<stonerec::GameRecord> openings;
      const botwire::Error read = LoadOpenings(path, rules, choice, &openings);
      if (c.refusal.empty()) {
        EXPECT_TRUE(read.ok()) << read.text();
        EXPECT_EQ(openings.size(), count);
      } else {
        EXPECT_EQ(read.text(), "opening " + name + " " + c.refusal);
      }
    }
  }
}

TEST(OpeningsTest, SetUpBeforeTheFirstMoveBecomesTheRootsStones) {
  testsupport::TempDir dir;
  // AE takes away what AB put; the name's letter case does not matter.
  testsupport::WriteFile(dir.File("A.SGF"), "(;SZ[9]AB[aa][bb][cc]AW[dd];AE[bb];B[ee])");
  testsupport::WriteFile(dir.File("b.txt"), "(;SZ[9];B[ee])");
  GameRules rules;
  rules.size = 9;
  std::vector<stonerec::GameRecord> openings;
  ASSERT_TRUE(LoadOpenings(dir.path(), rules, OpeningChoice(), &openings).ok());
  ASSERT_EQ(openings.size(), 1u);
  EXPECT_EQ(stonerec::WriteSgf(openings[0]),
            "(;FF[4]GM[1]CA[UTF-8]SZ[9]KM[7.5]AB[aa][cc]AW[dd]\n"
            ";B[ee]C[opening ends here (A.SGF, 1 move)])\n");
}

// A collection's game trees, each one opening; with a cut, in the order of
// a choice. Comments of the file are dropped; the end is marked.
TEST(OpeningsTest, ACollectionGivesOneOpeningPerGameTree) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("book.sgf"),
                         "(;SZ[9]C[Book];B[ee]C[main];W[cc]C[x\\]y];B[gg](;W[gc])(;W[cg]))\n"
                         "(;SZ[9]AB[aa]AW[bb])\n"
                         "()\n"  // no node: no game
                         "(;SZ[9];B[ff]");  // never closed: to the end
  GameRules rules;
  rules.size = 9;
  struct Case {
    OpeningChoice choice;
    std::vector<std::string> records;
  };
  const std::string head = "(;FF[4]GM[1]CA[UTF-8]SZ[9]KM[7.5]";
  const std::string one =
      head + "\n;B[ee]\n;W[cc]\n;B[gg]\n;W[gc]C[opening ends here (book.sgf, game 1, 4 moves)])\n";
  const std::string two =
      head + "AB[aa]AW[bb]C[opening ends here (book.sgf, game 2, 0 moves)])\n";
  const std::string three = head + "\n;B[ff]C[opening ends here (book.sgf, game 3, 1 move)])\n";
  const std::string one_cut =
      head + "\n;B[ee]\n;W[cc]C[opening ends here (book.sgf, game 1, 2 moves)])\n";
  const Case cases[] = {
      {{}, {one, two, three}},
      {{.moves = 2}, {one_cut, two, three}},
      {{.start = 3}, {three, one, two}},
      // Seed 7 shuffles three into 1, 2, 0 (see OpeningSequence's table).
      {{.order = OpeningOrder::kRandom, .seed = 7}, {two, three, one}},
      {{.order = OpeningOrder::kRandom, .seed = 7, .start = 2}, {three, one, two}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "moves " << c.choice.moves << " start " << c.choice.start
                                    << " seed " << c.choice.seed);
    std::vector<stonerec::GameRecord> openings;
    const botwire::Error read = LoadOpenings(dir.File("book.sgf"), rules, c.choice, &openings);
    ASSERT_TRUE(read.ok()) << read.text();
    std::vector<std::string> records;
    for (const stonerec::GameRecord& r : openings) records.push_back(stonerec::WriteSgf(r));
    EXPECT_EQ(records, c.records);
  }
}

TEST(OpeningsTest, CollectionsAndStartsThatHoldNoOpeningAreRefused) {
  testsupport::TempDir dir;
  const std::string book = dir.File("book.sgf");
  struct Case {
    std::string text;
    int64_t start;
    std::string refusal;  // of kind kRefused: the user's to change
  };
  const Case cases[] = {
      {"", 1, "-openings " + book + " holds no game"},
      {"() just words ;B[aa] )", 1, "-openings " + book + " holds no game"},
      {"(;SZ[9];B[ee])(;SZ[9];B[cc])", 3,
       "-openings-start 3 is beyond the 2 openings of -openings " + book},
      {"(;SZ[9];B[ee])", 2, "-openings-start 2 is beyond the 1 opening of -openings " + book},
  };
  GameRules rules;
  rules.size = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testsupport::WriteFile(book, c.text);
    OpeningChoice choice;
    choice.start = c.start;
    std::vector<stonerec::GameRecord> openings;
    const botwire::Error read = LoadOpenings(book, rules, choice, &openings);
    EXPECT_EQ(read.text(), c.refusal);
    EXPECT_TRUE(read.Is(ErrorCode::kRefused));
  }

  // A missing file, and one beyond the cap (sparse: no time to write).
  std::vector<stonerec::GameRecord> openings;
  EXPECT_EQ(LoadOpenings(dir.File("none.sgf"), rules, OpeningChoice(), &openings).text(),
            "cannot read -openings " + dir.File("none.sgf") + ": no such file or directory");
  const int fd = open(book.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxOpeningsFileBytes) + 1), 0);
  close(fd);
  EXPECT_EQ(LoadOpenings(book, rules, OpeningChoice(), &openings).text(),
            "cannot read -openings " + book + ": larger than 64 MiB");
}

// The shuffles are fixed by the seed alone: these orders are those of
// SplitMix64 (whose first output from seed 0 is 0xe220a8397b1dcdaf) with a
// Fisher-Yates shuffle from the back, as an independent implementation
// computes them, so that a random order reads the same on every machine.
TEST(OpeningsTest, OpeningSequenceIsAFixedShuffleThenARotation) {
  struct Case {
    size_t count;
    OpeningChoice choice;
    std::vector<size_t> order;
  };
  const OpeningOrder random = OpeningOrder::kRandom;
  const Case cases[] = {
      {5, {}, {0, 1, 2, 3, 4}},
      {5, {.start = 4}, {3, 4, 0, 1, 2}},
      {5, {.order = random, .seed = 0}, {2, 3, 1, 4, 0}},
      {5, {.order = random, .seed = 1}, {2, 1, 4, 3, 0}},
      {5, {.order = random, .seed = 1, .start = 3}, {4, 3, 0, 2, 1}},
      {10, {.order = random, .seed = 42}, {0, 9, 5, 8, 6, 4, 7, 2, 1, 3}},
      {3, {.order = random, .seed = 7}, {1, 2, 0}},
      {2, {.order = random, .seed = 2}, {1, 0}},
      {1, {.order = random, .seed = 9}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " seed " << c.choice.seed << " start "
                                    << c.choice.start);
    EXPECT_EQ(OpeningSequence(c.count, c.choice), c.order);
  }
}

}  // namespace
}  // namespace botwire::match::game
