// The fixed-handicap table against GNU Go's fixed_handicap: every size from
// 7 to 19 and every count GTP allows on it, compared as sets of points.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "stonerec/board.h"
#include "stonerec/util.h"
#include "testsupport/gtp_program.h"

namespace stonerec {
namespace {


// Where GNU Go places otherwise than the table: from 12x12 up it takes the
// fourth line, the table only from 13x13.
struct Difference {
  int64_t size, stones;
  std::string gnugo;  // GNU Go's points, sorted
};
const Difference kGnuGoDifferences[] = {
    {12, 2, "D4 J9"},
    {12, 3, "D4 D9 J9"},
    {12, 4, "D4 D9 J4 J9"},
};

TEST(HandicapGnuGoTest, TableAgreesWithGnuGoButOn12x12) {
  const std::string path = testsupport::FindProgram("gnugo");
  ASSERT_NE(path, "") << "GNU Go (gnugo) not found; scripts/setup.sh installs it";
  std::string error;
  auto gnugo = testsupport::GtpProgram::Start(path, {"--mode", "gtp", "--quiet"}, &error);
  ASSERT_NE(gnugo, nullptr) << error;

  for (int64_t size = 7; size <= 19; ++size) {
    const int64_t most = Board::MaxFixedHandicap(size);
    ASSERT_GE(most, 4) << size << "x" << size;
    for (int64_t stones = 2; stones <= 9; ++stones) {
      std::vector<testsupport::GtpAnswer> answers;
      ASSERT_TRUE(gnugo->Send({"boardsize " + std::to_string(size), "clear_board",
                               "fixed_handicap " + std::to_string(stones)},
                              &answers, &error))
          << error;
      const std::string where = std::to_string(size) + "x" + std::to_string(size) + ", " +
                                std::to_string(stones) + " stones";
      // GNU Go allows the same counts as the table.
      ASSERT_EQ(answers[2].ok, stones <= most) << where << ": " << answers[2].text;
      if (!answers[2].ok) continue;
      std::string table;
      for (const auto& [x, y] : Board::FixedHandicapPoints(size, stones)) {
        table += CoorToBoardNode(x, y, size) + " ";
      }
      std::string want = testsupport::SortedVertices(table);
      for (const Difference& d : kGnuGoDifferences) {
        if (d.size == size && d.stones == stones) want = d.gnugo;
      }
      EXPECT_EQ(testsupport::SortedVertices(answers[2].text), want) << where;
    }
  }
}

}  // namespace
}  // namespace stonerec
