// Which games a run plays: those of its shard that no earlier run has
// finished, in order.
#ifndef BOTWIRE_MATCH_SCHEDULE_H_
#define BOTWIRE_MATCH_SCHEDULE_H_

#include <cstdint>
#include <mutex>
#include <set>

namespace botwire::match {

// Game numbers run from 1 to `games`; shard I of N holds the games k with
// k mod N = I. Next may be called from any thread; each game is handed out
// once.
class Schedule {
 public:
  // `done`: the games an earlier run finished (they are not handed out).
  Schedule(int64_t games, int64_t shard_index, int64_t shard_count, std::set<int64_t> done);

  // The shard's games, in all runs, and how many of them `done` holds.
  int64_t Total() const;
  int64_t Done() const;

  // The next game to play, or 0 when none is left.
  int64_t Next();

 private:
  // The game after `game` in the shard, or games_ + 1 (never overflows).
  int64_t After(int64_t game) const;

  const int64_t games_, count_, first_;
  const std::set<int64_t> done_;
  std::mutex mu_;
  int64_t next_;  // guarded by mu_
};

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_SCHEDULE_H_
