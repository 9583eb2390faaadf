#include "botwire/match/game/scoring.h"

#include <string>
#include <vector>

#include "botwire/match/game/gtp_text.h"
#include "gtest/gtest.h"
#include "stonerec/board.h"

namespace botwire::match::game {
namespace {

// A 5x5 board where Black walls off the two left columns and White the
// right one, with a white stone, B4, inside Black's area:
//   . . X O .
//   . O X O .
//   . . X O .
//   . . X O .
//   . . X O .
stonerec::Board Walls() {
  stonerec::Board board(5);
  for (int64_t y = 0; y < 5; ++y) {
    board.Place(1, 2, y);
    board.Place(-1, 3, y);
  }
  board.Place(-1, 1, 1);  // B4
  return board;
}

DeadList Dead(const std::string& answer) { return ReadDeadList(false, answer, 5); }

EngineScore Said(const std::string& text) {
  EngineScore score;
  score.text = text;
  score.read = ReadScore(text, &score.score);
  return score;
}

TEST(ScoringTest, TheScoresAsTheBoardBacksThem) {
  const stonerec::Board board = Walls();
  GameRules rules;
  rules.size = 5;
  rules.komi = 0.5;
  const CountedBoard at{board, rules, 0};
  // With B4 dead: Black 5 + 10 = 15, White 5 + 5 = 10: B+4.5. Standing,
  // Black's region borders White's B4 too: Black 5, White 6 + 5: W+6.5.
  ASSERT_EQ(CountWithout(at, Dead("B4").points, Reason::kDeadAgreed).result, "B+4.5");
  ASSERT_EQ(CountWithout(at, {}, Reason::kAreaCount).result, "W+6.5");
  struct Case {
    const char* what;
    std::string black_dead, white_dead;  // "?": refused
    std::string black, white;            // final_score answers
    std::string result;
    Reason reason;
    std::string detail;
  };
  const Case cases[] = {
      {"the same score", "B4", "", "B+4.5", "b+4.50", "B+4.5", Reason::kScore, ""},
      {"the same winner", "B4", "", "B+4.5", "B+1", "B+", Reason::kSameWinner,
       "Black B+4.5, White B+1"},
      {"different winners, Black's backed by its list", "B4", "?", "B+4.5", "W+1", "B+4.5",
       Reason::kOneScoreAgrees,
       "Black B+4.5, White W+1; dead: Black B4, White ? no; area count with Black's dead "
       "stones B+4.5"},
      {"different winners, White's backed by its empty list", "", "", "B+4.5", "W+6.5", "W+6.5",
       Reason::kOneScoreAgrees,
       "Black B+4.5, White W+6.5; dead: Black none, White none; area count with White's dead "
       "stones W+6.5"},
      {"different winners, each backed by its own list", "B4", "", "B+4.5", "W+6.5", "?",
       Reason::kScoresDisagree, "Black B+4.5, White W+6.5; dead: Black B4, White none"},
      {"a draw against a win is no agreement", "?", "?", "0", "W+2", "?",
       Reason::kScoresDisagree, "Black 0, White W+2; dead: Black ? no, White ? no"},
      {"one score, backed with its own list", "B4", "?", "B+4.5", "? no", "B+4.5",
       Reason::kScoreAndArea, "Black B+4.5, White ? no; area count B+4.5"},
      {"one score, its player without a list: the stones as they stand", "", "?", "? no",
       "B+3", "?", Reason::kScoreAgainstArea,
       "Black ? no, White B+3; area count W+6.5; dead: Black none, White ? no"},
      {"no score", "x", "", "? no", "W", "?", Reason::kNoScore,
       "Black ? no, White W; dead: Black x, White none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto list = [](const std::string& answer) {
      return answer == "?" ? ReadDeadList(true, "no", 5) : Dead(answer);
    };
    const Verdict verdict =
        SettleByScores(at, list(c.black_dead), list(c.white_dead), Said(c.black), Said(c.white));
    EXPECT_EQ(verdict.result, c.result);
    EXPECT_EQ(verdict.reason, c.reason);
    EXPECT_EQ(verdict.detail, c.detail);
    // Only a count that backed the result marks the record.
    const bool counted =
        c.reason == Reason::kOneScoreAgrees || c.reason == Reason::kScoreAndArea;
    EXPECT_EQ(!verdict.territory.empty(), counted);
  }
}

TEST(ScoringTest, StonesListedAsDeadCountedAlive) {
  const stonerec::Board board = Walls();
  GameRules rules;
  rules.size = 5;
  rules.komi = 0.5;
  const CountedBoard at{board, rules, 0};
  const Verdict verdict =
      CountStanding(at, Dead("B4 A1"), Dead("C5 B4"), Reason::kAfterCleanup);
  EXPECT_EQ(verdict.result, "W+6.5");
  EXPECT_EQ(verdict.detail,
            "counted alive, listed as dead by Black: B4; counted alive, listed as dead by "
            "White: C5 B4");
  EXPECT_EQ(verdict.warning, verdict.detail);
  EXPECT_TRUE(CountStanding(at, Dead("A1"), ReadDeadList(true, "no", 5), Reason::kAreaCount)
                  .warning.empty());
  EXPECT_TRUE(ListsAgree(Dead("B4 c5"), Dead("C5\nB4")));
  EXPECT_FALSE(ListsAgree(ReadDeadList(true, "", 5), ReadDeadList(true, "", 5)));
  EXPECT_FALSE(ListsAgree(Dead("B4"), Dead("")));
}

}  // namespace
}  // namespace botwire::match::game
