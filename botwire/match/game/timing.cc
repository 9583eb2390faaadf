#include "botwire/match/game/timing.h"

#include <stdlib.h>

#include "textutil/number.h"

namespace botwire::match::game {

std::chrono::milliseconds GenmoveGuard(const GameTiming& timing) {
  const char* text = getenv("BOTWIRE_MATCH_GENMOVE_GUARD_MS");
  int64_t ms = 0;
  if (text != nullptr && textutil::ParseInt64(text, &ms) == textutil::NumberStatus::kOk &&
      ms > 0) {
    return std::chrono::milliseconds(ms);
  }
  return timing.genmove_guard;
}

}  // namespace botwire::match::game
