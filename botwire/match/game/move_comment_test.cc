#include "botwire/match/game/move_comment.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace botwire::match::game {
namespace {

// One move's lines, fed one at a time as a session's reader hands them over.
std::string CommentOf(const std::vector<std::string>& lines, std::string_view version = "") {
  BestCandidate best(19);
  best.Begin(version);
  for (const std::string& line : lines) best.Line(line);
  return best.Finish();
}

TEST(BestCandidateTest, KeepsTheCandidateWithTheMostVisits) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string version;
    std::string comment;
  } cases[] = {
      {"older form, the best in the middle, engine messages around",
       {"NN eval=0.52", " D4 ->   10 (V: 40.00%) (N: 1.00%) PV: D4 Q16\n",
        "Q16 ->   30 (V: 55.50%) (N: 2.00%) PV: Q16\n", " C3 ->   29 (V: 60.00%) (N: 2.00%) PV: C3",
        "Playouts: 69, Win: 55.50%"},
       "",
       "best Q16: 30 visits, win rate 55.5%"},
      {"0.17 form, whatever the version says",
       {"  F5 ->      12 (V: 52.97%) (LCB: 48.84%) (N:  0.30%) PV: F5 O4",
        " R17 ->    1500 (V: 61.25%) (LCB: 58.00%) (N: 10.00%) PV: R17\r"},
       "0.16",
       "best R17: 1500 visits, win rate 61.25%"},
      {"the first of equals",
       {" D4 -> 7 (V: 40.00%) (N: 1.00%) PV: D4", "Q16 -> 7 (V: 55.50%) (N: 2.00%) PV: Q16"},
       "0.17",
       "best D4: 7 visits, win rate 40%"},
      {"a candidate line cut short still counts",
       {" D4 -> 3 (V: 40.00%) (N: 1.00%) PV: D4", "K10 -> 900 (V: 51.5%) (LC"},
       "",
       "best K10: 900 visits, win rate 51.5%"},
      {"no candidate", {"flood 1", "flood 2", ""}, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommentOf(c.lines, c.version), c.comment) << c.what;
  }
}

TEST(BestCandidateTest, OnlyTheLinesOfTheMoveCount) {
  BestCandidate best(19);
  const std::string big = "Q16 -> 5000 (V: 50.00%) (N: 2.00%) PV: Q16";
  const std::string small = " D4 -> 10 (V: 40.00%) (N: 1.00%) PV: D4";
  best.Line(big);  // before any move
  best.Begin("");
  best.Line(small);
  EXPECT_EQ(best.Finish(), "best D4: 10 visits, win rate 40%");
  best.Line(big);  // after the answer: no move's
  best.Begin("");
  EXPECT_EQ(best.Finish(), "");  // the last move's candidate is forgotten
}

}  // namespace
}  // namespace botwire::match::game
