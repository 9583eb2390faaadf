#include "botwire/match/summary.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace botwire::match {
namespace {

EngineSide Side(int64_t engine, int64_t genmoves, double mean, double max) {
  EngineSide side;
  side.engine = engine;
  side.command = engine == 1 ? "./one" : "./two";
  side.name = engine == 1 ? "One" : "";
  side.version = engine == 1 ? "1.0" : "";
  side.genmoves = genmoves;
  side.move_seconds_mean = mean;
  side.move_seconds_max = max;
  return side;
}

// Engine `black_engine` plays Black.
GameOutcome Game(int64_t black_engine, std::string result, int64_t winner, Reason reason,
                 int64_t moves) {
  GameOutcome o;
  o.black = Side(black_engine, moves / 2, 0.1, 0.2);
  o.white = Side(3 - black_engine, moves / 2, 0.3, 0.9);
  o.result = std::move(result);
  o.winner = winner;
  o.reason = reason;
  o.moves = moves;
  return o;
}

TEST(SummaryTest, TableAddsUpPerEngine) {
  const std::vector<GameOutcome> games = {
      Game(1, "B+R", 1, Reason::kResignation, 100),      // one wins as Black
      Game(2, "B+F", 1, Reason::kEngineEnded, 10),       // two wins as Black, one crashed
      Game(1, "0", 0, Reason::kScore, 60),               // a draw
      Game(2, "W+2.5", -1, Reason::kScore, 50),          // one wins as White
      Game(1, "Void", 0, Reason::kMoveLimit, 20),        // no result
      Game(2, "?", 0, Reason::kScoresDisagree, 40),      // no result
  };
  // One: 2 wins and a draw of 4 decided games, p = 0.625, se = 0.242; its
  // move mean is (90 x 0.1 s + 50 x 0.3 s) / 140.
  EXPECT_EQ(SummaryTable(games),
            "6 games: 2 won by Black, 1 by White, 1 drawn, 1 void, 1 unknown\n"
            "engine     games  wins  draws  win rate       as Black  as White  length  "
            "move mean  move max  errors\n"
            "1 One 1.0  6      2     1      62.5% ± 24.2%  1         1         46.7    "
            "0.171s     0.900s    1\n"
            "2 ./two    6      1     1      37.5% ± 24.2%  1         0         46.7    "
            "0.229s     0.900s    0\n");
}

TEST(SummaryTest, NoGames) {
  EXPECT_EQ(SummaryTable({}), "0 games: 0 won by Black, 0 by White, 0 drawn, 0 void, 0 unknown\n");
  GameOutcome only = Game(1, "Void", 0, Reason::kMoveLimit, 0);
  EXPECT_NE(SummaryTable({only}).find("1 game: "), std::string::npos);
  EXPECT_NE(SummaryTable({only}).find("  -  "), std::string::npos);  // no win rate
}

}  // namespace
}  // namespace botwire::match
