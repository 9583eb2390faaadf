#include "botwire/match/results/kept_games.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace botwire::match::results {
namespace {

game::GameOutcome Game(int64_t number, std::string result, int64_t winner, std::string black_name) {
  game::GameOutcome o;
  o.game = number;
  o.result = std::move(result);
  o.winner = winner;
  o.reason = game::Reason::kScore;
  o.black = {1, "./one", std::move(black_name), "", 10, 0.25, 1.0, ""};
  o.white = {2, "./two", "Two", "", 9, 0.5, 2.0, ""};
  o.moves = 19;
  return o;
}

TEST(KeptGamesTest, KeepLatestKeepsTheLastLineOfEachGameInOrder) {
  GameList list;
  list.Add(Game(3, "B+1", 1, "One"), "3a");
  list.Add(Game(1, "Void", 0, "One"), "1a");
  list.Add(Game(2, "W+2", -1, "One"), "2a");
  list.Add(Game(1, "0", 0, "One"), "1b");
  list.KeepLatest();
  ASSERT_EQ(list.games().size(), 3u);
  EXPECT_EQ(list.games()[0].game, 1);
  EXPECT_EQ(list.games()[0].verdict, Verdict::kDraw);
  EXPECT_EQ(list.games()[1].verdict, Verdict::kWhite);
  EXPECT_EQ(list.games()[2].verdict, Verdict::kBlack);
  EXPECT_EQ(list.Find(2), &list.games()[1]);
  EXPECT_EQ(list.Find(4), nullptr);
  EXPECT_EQ(list.games()[0].genmoves[1], 9u);
  EXPECT_FLOAT_EQ(list.games()[0].move_max[1], 2.0f);
}

TEST(KeptGamesTest, AppendKeepsEachGamesEngines) {
  GameList a, b;
  a.Add(Game(1, "B+1", 1, "One"), "x");
  b.Add(Game(2, "B+1", 1, "Renamed"), "y");  // a new engine only b knows
  b.Add(Game(3, "B+1", 1, "One"), "z");
  a.Append(b);
  ASSERT_EQ(a.games().size(), 3u);
  EXPECT_EQ(a.engine(a.games()[0].engine[0]).label, "1 One");
  EXPECT_EQ(a.engine(a.games()[1].engine[0]).label, "1 Renamed");
  EXPECT_EQ(a.engine(a.games()[2].engine[0]).label, "1 One");
  EXPECT_EQ(a.games()[2].engine[0], a.games()[0].engine[0]);
  EXPECT_EQ(a.engine(a.games()[1].engine[1]).command, "./two");
}

}  // namespace
}  // namespace botwire::match::results
