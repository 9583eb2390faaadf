#include "botwire/match/schedule.h"

#include <utility>

namespace botwire::match {

Schedule::Schedule(const MatchPlan& plan, int64_t shard_index, int64_t shard_count,
                   std::function<bool(int64_t)> done, int64_t last_done)
    : plan_(plan),
      count_(shard_count < 1 ? 1 : shard_count),
      // The first U >= 0 with (U + 1) mod N = I.
      first_unit_((shard_index <= 0 || shard_index >= count_ ? count_ : shard_index) - 1),
      done_(std::move(done)),
      last_done_(last_done),
      next_(first_unit_ < plan.units() ? plan.FirstGameOf(first_unit_) : plan.LastGame() + 1) {}

int64_t Schedule::UnitAfter(int64_t unit) const {
  const int64_t units = plan_.units();
  return unit >= units || count_ > units - 1 - unit ? units : unit + count_;
}

int64_t Schedule::Total() const {
  const int64_t units = plan_.units();
  if (first_unit_ >= units) return 0;
  // The shard's units below `end`.
  const auto below = [this](int64_t end) {
    return end <= first_unit_ ? 0 : (end - 1 - first_unit_) / count_ + 1;
  };
  int64_t total = below(units) * plan_.unit_size();
  // With an odd count of games in pairs, each pairing's last unit holds
  // one game: those units are the last `pairings` of the match.
  if (plan_.games_per_pairing() % plan_.unit_size() != 0) {
    const int64_t pairings = static_cast<int64_t>(plan_.pairings().size());
    total -= below(units) - below(units - pairings);
  }
  return total;
}

bool Schedule::Holds(int64_t game) const {
  PlannedGame planned;
  if (!plan_.Locate(game, &planned)) return false;
  const int64_t unit = plan_.UnitOf(game);
  return unit >= first_unit_ && (unit - first_unit_) % count_ == 0;
}

bool Schedule::Started(int64_t unit) const {
  if (unit == handed_unit_) return true;
  if (!done_) return false;
  const int64_t first = plan_.FirstGameOf(unit);
  for (int64_t game = first; game < first + plan_.unit_size() && game <= last_done_; ++game) {
    if (done_(game)) return true;
  }
  return false;
}

int64_t Schedule::Next() {
  MutexLock lock(&mu_);
  const int64_t last = plan_.LastGame();
  while (next_ <= last) {
    const int64_t game = next_;
    const int64_t unit = plan_.UnitOf(game);
    const bool last_of_unit = game - plan_.FirstGameOf(unit) + 1 >= plan_.unit_size();
    const int64_t after_unit = UnitAfter(unit);
    const int64_t following = !last_of_unit             ? game + 1
                              : after_unit < plan_.units() ? plan_.FirstGameOf(after_unit)
                                                           : last + 1;
    if (closed_ && !Started(unit)) {
      // No unit after the last one an earlier run touched can have started.
      if (unit != handed_unit_ && plan_.FirstGameOf(unit) > last_done_) return 0;
      next_ = after_unit < plan_.units() ? plan_.FirstGameOf(after_unit) : last + 1;
      continue;
    }
    next_ = following;
    PlannedGame planned;
    if (!plan_.Locate(game, &planned)) continue;  // the missing half of a last pair
    if (done_ && game <= last_done_ && done_(game)) continue;
    handed_unit_ = unit;
    return game;
  }
  return 0;
}

void Schedule::Close() {
  MutexLock lock(&mu_);
  closed_ = true;
}

bool Schedule::closed() const {
  MutexLock lock(&mu_);
  return closed_;
}

}  // namespace botwire::match
