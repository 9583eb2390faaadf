#include "botwire/match/schedule.h"

#include <utility>

namespace botwire::match {

Schedule::Schedule(int64_t games, int64_t shard_index, int64_t shard_count,
                   std::function<bool(int64_t)> done)
    : games_(games < 0 ? 0 : games),
      count_(shard_count < 1 ? 1 : shard_count),
      // The first k >= 1 with k mod N = I.
      first_(shard_index == 0 ? count_ : shard_index),
      done_(std::move(done)),
      next_(first_) {}

int64_t Schedule::Total() const { return first_ > games_ ? 0 : (games_ - first_) / count_ + 1; }

bool Schedule::Holds(int64_t game) const {
  return game >= first_ && game <= games_ && (game - first_) % count_ == 0;
}

int64_t Schedule::After(int64_t game) const {
  return game > games_ || count_ > games_ - game ? games_ + 1 : game + count_;
}

int64_t Schedule::Next() {
  std::lock_guard<std::mutex> lock(mu_);
  while (next_ <= games_ && done_ && done_(next_)) next_ = After(next_);
  if (next_ > games_) return 0;
  const int64_t game = next_;
  next_ = After(next_);
  return game;
}

}  // namespace botwire::match
