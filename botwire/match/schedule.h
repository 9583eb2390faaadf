// Which games a run plays: those of its shard that no earlier run has
// finished, in order.
#ifndef BOTWIRE_MATCH_SCHEDULE_H_
#define BOTWIRE_MATCH_SCHEDULE_H_

#include <cstdint>
#include <functional>
#include <mutex>

namespace botwire::match {

// Game numbers run from 1 to `games`; shard I of N holds the games k with
// k mod N = I. Next may be called from any thread; each game is handed out
// once.
class Schedule {
 public:
  // `done` says which games an earlier run finished (they are not handed
  // out); it is called from Next's callers, under the schedule's lock, and
  // must stay valid as long as the schedule.
  Schedule(int64_t games, int64_t shard_index, int64_t shard_count,
           std::function<bool(int64_t)> done);

  // The shard's games, in all runs.
  int64_t Total() const;
  // Whether game `game` is one of them.
  bool Holds(int64_t game) const;

  // The next game to play, or 0 when none is left.
  int64_t Next();

 private:
  // The game after `game` in the shard, or games_ + 1 (never overflows).
  int64_t After(int64_t game) const;

  const int64_t games_, count_, first_;
  const std::function<bool(int64_t)> done_;
  std::mutex mu_;
  int64_t next_;  // guarded by mu_
};

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_SCHEDULE_H_
