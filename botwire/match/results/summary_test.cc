#include "botwire/match/results/summary.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace botwire::match::results {
namespace {

game::EngineSide Side(int64_t engine, int64_t genmoves, double mean, double max) {
  game::EngineSide side;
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
game::GameOutcome Game(int64_t black_engine, std::string result, int64_t winner,
                       game::Reason reason, int64_t moves) {
  game::GameOutcome o;
  o.black = Side(black_engine, moves / 2, 0.1, 0.2);
  o.white = Side(3 - black_engine, moves / 2, 0.3, 0.9);
  o.result = std::move(result);
  o.winner = winner;
  o.reason = reason;
  o.moves = moves;
  return o;
}

TEST(SummaryTest, TableAddsUpPerEngine) {
  const std::vector<game::GameOutcome> games = {
      Game(1, "B+R", 1, game::Reason::kResignation, 100),      // one wins as Black
      Game(2, "B+F", 1, game::Reason::kEngineEnded, 10),       // two wins as Black, one crashed
      Game(1, "0", 0, game::Reason::kScore, 60),               // a draw
      Game(2, "W+2.5", -1, game::Reason::kScore, 50),          // one wins as White
      Game(1, "Void", 0, game::Reason::kMoveLimit, 20),        // no result
      Game(2, "?", 0, game::Reason::kScoresDisagree, 40),      // no result
  };
  // One: 2 wins and a draw of 4 decided games, p = 0.625; its move mean is
  // (90 x 0.1 s + 50 x 0.3 s) / 140.
  EXPECT_EQ(SummaryTable(games),
            "6 games: 2 won by Black, 1 by White, 1 drawn, 1 void, 1 unknown\n"
            "engine     games  wins  draws  win rate              as Black  as White  length  "
            "move mean  move cpu  move max  errors\n"
            "1 One 1.0  6      2     1      62.5% [21.9%, 90.8%]  1         1         46.7    "
            "0.171s     0.000s    0.900s    1\n"
            "2 ./two    6      1     1      37.5% [9.2%, 78.1%]   1         0         46.7    "
            "0.229s     0.000s    0.900s    0\n"
            "0 games repeated an earlier game move for move\n");
}

TEST(SummaryTest, CpuPerMoveAndANoteForEnginesThatRanThreads) {
  struct Case {
    const char* what;
    double one_cpu, two_cpu;  // CPU seconds of each engine's moves in each game
    std::string one_cell, two_cell, notes;
  };
  // Each engine: 10 genmoves of 0.1 s per game, 2 games: 2 s of wall time.
  const Case cases[] = {
      {"as much CPU as wall time: no note", 0.9, 1.0, "0.090s", "0.100s", ""},
      {"threads: more than 1.1 times the wall time", 3.0, 1.0, "0.300s", "0.100s",
       "note: 1 One 1.0 used more CPU than wall time in its moves (3.00 times): it ran threads "
       "or processes at once\n"},
      {"a little over, as clock ticks give it: no note", 1.05, 1.08, "0.105s", "0.108s", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<game::GameOutcome> games;
    for (int64_t black : {1, 2}) {
      game::GameOutcome o = Game(black, "B+R", 1, game::Reason::kResignation, 20);
      for (game::EngineSide* side : {&o.black, &o.white}) {
        side->move_seconds_mean = 0.1;
        side->move_cpu_seconds = side->engine == 1 ? c.one_cpu : c.two_cpu;
      }
      games.push_back(o);
    }
    const std::string table = SummaryTable(games);
    const size_t one = table.find("\n1 One"), two = table.find("\n2 ./two");
    ASSERT_NE(two, std::string::npos) << table;
    EXPECT_NE(table.find("0.100s     " + c.one_cell, one), std::string::npos) << table;
    EXPECT_NE(table.find("0.100s     " + c.two_cell, two), std::string::npos) << table;
    const size_t notes = table.find('\n', two + 1) + 1;
    EXPECT_EQ(table.substr(notes, table.rfind("0 games repeated") - notes), c.notes);
  }
}

TEST(SummaryTest, NoGames) {
  EXPECT_EQ(SummaryTable(std::vector<game::GameOutcome>{}),
            "0 games: 0 won by Black, 0 by White, 0 drawn, 0 void, 0 unknown\n");
  game::GameOutcome only = Game(1, "Void", 0, game::Reason::kMoveLimit, 0);
  EXPECT_NE(SummaryTable({only}).find("1 game: "), std::string::npos);
  EXPECT_NE(SummaryTable({only}).find("  -  "), std::string::npos);  // no win rate
  // An interrupted game is Void, as its line says.
  only.reason = game::Reason::kInterrupted;
  EXPECT_TRUE(SummaryTable({only}).starts_with(
      "1 game: 0 won by Black, 0 by White, 0 drawn, 1 void, 0 unknown\n"));
}

TEST(SummaryTest, WilsonIntervalsNeverCollapse) {
  struct Case {
    double successes;
    int64_t n;
    std::string shown;
  };
  const Case cases[] = {
      {5, 10, "[23.7%, 76.3%]"},  // the middle
      {6, 6, "[61.0%, 100.0%]"},  // every game won: still an interval
      {0, 6, "[0.0%, 39.0%]"},
      {1, 1, "[20.7%, 100.0%]"},
      {2.5, 4, "[21.9%, 90.8%]"},  // draws count half
  };
  for (const Case& c : cases) {
    const Interval i = WilsonInterval(c.successes, c.n);
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%.1f%%, %.1f%%]", 100 * i.low, 100 * i.high);
    EXPECT_EQ(buf, c.shown) << c.successes << "/" << c.n;
    EXPECT_LE(i.high, 1.0);
    EXPECT_GE(i.low, 0.0);
  }
}

TEST(SummaryTest, EngineTextIsCleanedCutAndLinedUpInTerminalColumns) {
  // Two wide characters take four columns: the next column starts after
  // them, as it does after the four columns of "abcd".
  std::vector<game::GameOutcome> games = {Game(1, "B+R", 1, game::Reason::kResignation, 10)};
  games[0].black.name = "囲碁";
  games[0].black.version = "";
  games[0].white.name = "ab\x1b[2Jcd";  // an escape sequence that clears the screen
  games[0].white.command = "./two";
  const std::string table = SummaryTable(games);
  EXPECT_NE(table.find("\n1 囲碁      1      1     0      100.0% [20.7%, 100.0%]"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("\n2 ab\xef\xbf\xbd[2Jcd  1      0     0      0.0% [0.0%, 79.3%]"),
            std::string::npos)
      << table;
  EXPECT_EQ(table.find('\x1b'), std::string::npos);

  games[0].black.name = std::string(100, 'n');
  EXPECT_NE(SummaryTable(games).find("\n1 " + std::string(63, 'n') + "\u2026  "),
            std::string::npos);
}

TEST(SummaryTest, GamesThatRepeatAnEarlierGame) {
  std::vector<game::GameOutcome> games;
  for (uint64_t hash : {7, 8, 7, 7, 9, 8}) {
    games.push_back(Game(1, "B+R", 1, game::Reason::kResignation, 10));
    games.back().moves_hash = hash;
  }
  // Games without moves all look alike, and do not count.
  games.push_back(Game(1, "W+F", -1, game::Reason::kEngineEnded, 0));
  games.back().moves_hash = 5;
  games.push_back(games.back());
  EXPECT_NE(SummaryTable(games).find("\n3 games repeated an earlier game move for move\n"),
            std::string::npos)
      << SummaryTable(games);
  games.resize(2);
  EXPECT_NE(SummaryTable(games).find("\n0 games repeated"), std::string::npos);
  games[1].moves_hash = 7;
  EXPECT_NE(SummaryTable(games).find("\n1 game repeated"), std::string::npos);
}

}  // namespace
}  // namespace botwire::match::results
