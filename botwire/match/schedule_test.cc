#include "botwire/match/schedule.h"

#include <cstdint>
#include <set>
#include <vector>

#include "gtest/gtest.h"

namespace botwire::match {
namespace {

std::vector<int64_t> All(Schedule& schedule) {
  std::vector<int64_t> games;
  for (int64_t game; (game = schedule.Next()) != 0;) games.push_back(game);
  return games;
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
    Schedule schedule(c.games, c.index, c.count,
                      [&c](int64_t game) { return c.done.count(game) != 0; });
    int64_t done_count = 0;
    for (int64_t game : c.done) done_count += schedule.Holds(game);
    EXPECT_EQ(schedule.Total(), c.total) << c.games << " " << c.index << "/" << c.count;
    EXPECT_EQ(done_count, c.done_count) << c.games << " " << c.index << "/" << c.count;
    EXPECT_EQ(All(schedule), c.want) << c.games << " " << c.index << "/" << c.count;
  }
}

}  // namespace
}  // namespace botwire::match
