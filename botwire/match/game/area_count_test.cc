#include "botwire/match/game/area_count.h"

#include <string>
#include <vector>

#include "botwire/match/game/gtp_text.h"
#include "gtest/gtest.h"
#include "stonerec/board.h"

namespace botwire::match::game {
namespace {

// The board after `black` and `white` alternate (Black first), vertices
// as GTP writes them.
stonerec::Board Played(int64_t size, const std::vector<std::string>& black,
                       const std::vector<std::string>& white) {
  stonerec::Board board(size);
  for (size_t i = 0; i < black.size() || i < white.size(); ++i) {
    for (const auto* side : {&black, &white}) {
      if (i >= side->size()) continue;
      const MoveAnswer move = ReadMoveAnswer((*side)[i], size);
      EXPECT_EQ(board.Play(side == &black ? 1 : -1, move.point.x, move.point.y),
                stonerec::MoveError::kOk)
          << (*side)[i];
    }
  }
  return board;
}

std::vector<Point> PointsOf(const std::string& text, int64_t size) {
  std::vector<Point> points;
  EXPECT_TRUE(ReadPointList(text, size, &points)) << text;
  return points;
}

// A game of GNU Go 3.8 against itself on 9x9: GNU Go takes White's G7 as
// dead and scores B+9.5; counted as the stones stand it is W+24.5.
TEST(AreaCountTest, DeadStonesAsGnuGoJudgesThem) {
  const stonerec::Board board =
      Played(9, {"C6", "D5", "D6", "F5", "G3", "F6", "H6", "B6", "H2", "A7", "B8", "J2", "G4",
                 "E6", "H4", "J1", "pass"},
             {"C5", "C4", "D4", "E4", "F2", "G7", "B5", "G2", "A6", "A5", "H1", "F3", "E5", "F4",
              "G1", "pass"});
  GameRules rules;
  rules.size = 9;
  const AreaCount standing = CountArea(board, {}, rules, 0);
  EXPECT_EQ(ScoreResult(standing.score), "W+24.5");
  const stonerec::Board::Area area = board.Count();
  EXPECT_EQ(standing.black, area.black);
  EXPECT_EQ(standing.white, area.white);

  const AreaCount judged = CountArea(board, PointsOf("G7", 9), rules, 0);
  EXPECT_EQ(ScoreResult(judged.score), "B+9.5");
  // The dead stone's point is Black's, and marked so.
  const stonerec::RecordStone g7{1, 6, 2};
  bool marked = false;
  for (const stonerec::RecordStone& mark : judged.territory) {
    marked = marked || (mark.C == g7.C && mark.X == g7.X && mark.Y == g7.Y);
    EXPECT_EQ(board.At(mark.X, mark.Y) == mark.C, false);  // never a colour's own stone
  }
  EXPECT_TRUE(marked);
  EXPECT_EQ(StonesStanding(board, PointsOf("G7 E5 A1", 9)), PointsOf("G7 E5", 9));
}

// White's compensation for the handicap under the chinese rules, none
// under tromp-taylor; an empty board is nobody's.
TEST(AreaCountTest, HandicapCompensationAndNeutralPoints) {
  stonerec::Board board(9);
  ASSERT_TRUE(board.PlaceFixedHandicap(2));
  GameRules rules;
  rules.size = 9;
  rules.komi = 0.5;
  EXPECT_EQ(ScoreResult(CountArea(board, {}, rules, 2).score), "B+78.5");  // 81 - 0.5 - 2
  rules.rules = RuleSet::kTrompTaylor;
  EXPECT_EQ(ScoreResult(CountArea(board, {}, rules, 2).score), "B+80.5");
  const AreaCount empty = CountArea(stonerec::Board(9), {}, rules, 0);
  EXPECT_EQ(ScoreResult(empty.score), "W+0.5");
  EXPECT_TRUE(empty.territory.empty());
  // A dead list naming every stone leaves an empty board.
  EXPECT_EQ(ScoreResult(CountArea(board, PointsOf("C3 G7", 9), rules, 2).score), "W+0.5");
}

}  // namespace
}  // namespace botwire::match::game
