#include "botwire/match/schedule.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "botwire/match/plan.h"
#include "gtest/gtest.h"

namespace botwire::match {
namespace {

std::vector<int64_t> All(Schedule& schedule) {
  std::vector<int64_t> games;
  for (int64_t game; (game = schedule.Next()) != 0;) games.push_back(game);
  return games;
}

MatchOptions TwoEngines(int64_t games, bool alternate = false, bool openings = false) {
  MatchOptions o;
  o.black = "a";
  o.white = "b";
  o.games = games;
  o.alternate = alternate;
  if (openings) o.openings = "dir";
  return o;
}

MatchOptions Tournament(int engines, int64_t games, bool openings,
                        TournamentKind kind = TournamentKind::kRoundRobin) {
  MatchOptions o;
  for (int i = 0; i < engines; ++i) {
    o.engines.push_back({std::string(1, static_cast<char>('A' + i)), "cmd"});
  }
  o.tournament = kind;
  o.games = games;
  if (openings) o.openings = "dir";
  return o;
}

Schedule ScheduleOf(const MatchPlan& plan, int64_t index, int64_t count,
                    const std::set<int64_t>& done) {
  const int64_t last = done.empty() ? 0 : *done.rbegin();
  return Schedule(plan, index, count, [&done](int64_t game) { return done.count(game) != 0; },
                  last);
}

TEST(ScheduleTest, ShardsSkipWhatIsDone) {
  struct Case {
    int64_t games, index, count;
    std::set<int64_t> done;
    std::vector<int64_t> want;
    int64_t total, done_count;
  };
  const Case cases[] = {
      {5, 0, 1, {}, {1, 2, 3, 4, 5}, 5, 0},
      {5, 0, 2, {}, {2, 4}, 2, 0},
      {5, 1, 2, {3}, {1, 5}, 3, 1},
      {7, 2, 3, {5, 6}, {2}, 2, 1},  // 6 is no game of this shard
      {7, 2, 3, {2, 5}, {}, 2, 2},
      {0, 0, 1, {}, {}, 0, 0},
      {3, 0, 4, {}, {}, 0, 0},
      {3, 1, 1, {1, 2, 3}, {}, 3, 3},
      // A count near the top of the range never steps past it.
      {INT64_MAX / 4, 1, INT64_MAX, {}, {1}, 1, 0},
      {INT64_MAX / 4, INT64_MAX - 1, INT64_MAX, {}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    const MatchPlan plan(TwoEngines(c.games));
    Schedule schedule = ScheduleOf(plan, c.index, c.count, c.done);
    int64_t done_count = 0;
    for (int64_t game : c.done) done_count += schedule.Holds(game);
    EXPECT_EQ(schedule.Total(), c.total) << c.games << " " << c.index << "/" << c.count;
    EXPECT_EQ(done_count, c.done_count) << c.games << " " << c.index << "/" << c.count;
    EXPECT_EQ(All(schedule), c.want) << c.games << " " << c.index << "/" << c.count;
  }
}

// Pairs of one opening stay in one shard, also when a pairing's last pair
// has one game; a tournament's games interleave its pairings.
TEST(ScheduleTest, PairsAndPairingsByShard) {
  struct Case {
    const char* what;
    MatchOptions options;
    int64_t index, count;
    std::vector<int64_t> want;
  };
  const Case cases[] = {
      {"pairs, one shard", TwoEngines(5, true, true), 0, 1, {1, 2, 3, 4, 5}},
      {"pairs, shard 1/2", TwoEngines(6, true, true), 1, 2, {1, 2, 5, 6}},
      {"pairs, shard 0/2", TwoEngines(6, true, true), 0, 2, {3, 4}},
      // Odd: the last pair is game 5 alone (6 is no game).
      {"odd pairs, shard 1/2", TwoEngines(5, true, true), 1, 2, {1, 2, 5}},
      // No alternation: no pairs, single games as ever.
      {"openings alone", TwoEngines(4, false, true), 0, 2, {2, 4}},
      // Three engines, 3 pairings of 3 games in pairs: units of two, the
      // last unit of each pairing one game (numbers 8, 10, 12 none).
      {"round robin pairs, shard 0/2", Tournament(3, 3, true), 0, 2, {3, 4, 7, 11}},
      {"round robin pairs, shard 1/2", Tournament(3, 3, true), 1, 2, {1, 2, 5, 6, 9}},
      {"gauntlet singles", Tournament(4, 2, false, TournamentKind::kGauntlet), 0, 1,
       {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    const MatchPlan plan(c.options);
    Schedule schedule = ScheduleOf(plan, c.index, c.count, {});
    EXPECT_EQ(schedule.Total(), static_cast<int64_t>(c.want.size())) << c.what;
    EXPECT_EQ(All(schedule), c.want) << c.what;
  }
}

TEST(PlanTest, GamesInterleavePairingsAndAlternateColours) {
  const MatchPlan plan(Tournament(3, 3, true));
  ASSERT_EQ(plan.pairings().size(), 3u);
  struct Want {
    int64_t game, pairing, index, black, white;
  };
  // Pairings 1-2, 1-3, 2-3; each unit's two games swap colours.
  const Want wants[] = {{1, 0, 0, 1, 2}, {2, 0, 1, 2, 1}, {3, 1, 0, 1, 3}, {4, 1, 1, 3, 1},
                        {5, 2, 0, 2, 3}, {6, 2, 1, 3, 2}, {7, 0, 2, 1, 2}, {11, 2, 2, 2, 3}};
  for (const Want& w : wants) {
    PlannedGame g;
    ASSERT_TRUE(plan.Locate(w.game, &g)) << w.game;
    EXPECT_EQ(g.pairing, w.pairing) << w.game;
    EXPECT_EQ(g.index, w.index) << w.game;
    EXPECT_EQ(g.black, w.black) << w.game;
    EXPECT_EQ(g.white, w.white) << w.game;
  }
  PlannedGame g;
  EXPECT_FALSE(plan.Locate(8, &g));  // the second half of pairing 1-2's last pair
  EXPECT_FALSE(plan.Locate(13, &g));
  EXPECT_FALSE(plan.Locate(0, &g));

  const MatchPlan gauntlet(Tournament(4, 1, false, TournamentKind::kGauntlet));
  ASSERT_EQ(gauntlet.pairings().size(), 3u);
  EXPECT_EQ(gauntlet.pairings()[2].a, 1);
  EXPECT_EQ(gauntlet.pairings()[2].b, 4);
  EXPECT_EQ(PlannedGames(Tournament(3, INT64_MAX / 4, false)), -1);
}

// Once closed, only units already started are finished: the second game
// of a pair handed out here, or of a pair an earlier run began.
TEST(ScheduleTest, ClosedFinishesStartedPairsOnly) {
  const MatchPlan plan(TwoEngines(10, true, true));
  {
    Schedule schedule = ScheduleOf(plan, 0, 1, {});
    EXPECT_EQ(schedule.Next(), 1);
    schedule.Close();
    EXPECT_EQ(All(schedule), std::vector<int64_t>({2}));
  }
  {
    Schedule schedule = ScheduleOf(plan, 0, 1, {});
    EXPECT_EQ(schedule.Next(), 1);
    EXPECT_EQ(schedule.Next(), 2);
    schedule.Close();
    EXPECT_EQ(All(schedule), std::vector<int64_t>());
  }
  {
    // An earlier run played 1, 2, 3 and 6: pairs 3-4 and 5-6 are started.
    const std::set<int64_t> done = {1, 2, 3, 6};
    Schedule schedule = ScheduleOf(plan, 0, 1, done);
    schedule.Close();
    EXPECT_EQ(All(schedule), std::vector<int64_t>({4, 5}));
  }
}

}  // namespace
}  // namespace botwire::match
