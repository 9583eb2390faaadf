// Which games a run plays: those of its shard that no earlier run has
// finished, in order of game number (plan.h numbers them and says which
// units of games a shard holds).
#ifndef BOTWIRE_MATCH_SCHEDULE_H_
#define BOTWIRE_MATCH_SCHEDULE_H_

#include <cstdint>
#include <functional>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "botwire/match/plan.h"

namespace botwire::match {

// Shard I of N holds the units U with (U + 1) mod N = I, every game of
// them. Next and Close may be called from any thread; each game is handed
// out once.
class Schedule {
 public:
  // `plan` must outlive the schedule. `done` says which games an earlier
  // run finished (they are not handed out); it is called from Next's
  // callers, under the schedule's lock, and must stay valid as long as the
  // schedule. `last_done`: no game above it is done (0: none is).
  Schedule(const MatchPlan& plan, int64_t shard_index, int64_t shard_count,
           std::function<bool(int64_t)> done, int64_t last_done);

  // The shard's games, in all runs.
  int64_t Total() const;
  // Whether game `game` is one of them.
  bool Holds(int64_t game) const;

  // The next game to play, or 0 when none is left.
  int64_t Next();

  // No further unit starts: from now on Next hands out only the games of
  // units that have started, by a game handed out here or one an earlier
  // run finished (the second game of a pair whose first was played), and
  // then 0. For a decided test or a stop file. Any thread; idempotent.
  void Close();
  bool closed() const;

 private:
  // The shard's unit after `unit`, or the plan's unit count (never
  // overflows).
  int64_t UnitAfter(int64_t unit) const;
  // Whether unit `unit` has a game done or handed out.
  bool Started(int64_t unit) const REQUIRES(mu_);

  const MatchPlan& plan_;
  const int64_t count_;       // N
  const int64_t first_unit_;  // the shard's first unit U (from 0)
  const std::function<bool(int64_t)> done_;
  const int64_t last_done_;
  mutable Mutex mu_;
  int64_t next_ GUARDED_BY(mu_);               // the next game to look at
  int64_t handed_unit_ GUARDED_BY(mu_) = -1;   // the unit of the last game handed out
  bool closed_ GUARDED_BY(mu_) = false;
};

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_SCHEDULE_H_
