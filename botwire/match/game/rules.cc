#include "botwire/match/game/rules.h"

#include "stonerec/board.h"

namespace botwire::match::game {

std::string_view RuleSetText(RuleSet rules) {
  return rules == RuleSet::kTrompTaylor ? "tromp-taylor" : "chinese";
}

std::string_view ScorerText(Scorer scorer) { return scorer == Scorer::kArea ? "area" : "engines"; }

int64_t MaxFixedHandicap(int64_t size) { return stonerec::Board::MaxFixedHandicap(size); }

std::vector<Point> FixedHandicapPoints(int64_t size, int64_t stones) {
  std::vector<Point> points;
  for (const auto& [x, y] : stonerec::Board::FixedHandicapPoints(size, stones)) {
    points.push_back({x, y});
  }
  return points;
}

}  // namespace botwire::match::game
