#include "botwire/match/plan.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

namespace botwire::match {
MatchPlan::MatchPlan(const MatchOptions& options)
    : tournament_(!options.engines.empty()),
      alternate_(options.alternate || !options.engines.empty()),
      unit_(GameUnitSize(options)),
      per_pairing_(options.games < 0 ? 0 : options.games) {
  if (tournament_) {
    int64_t number = 0;
    for (const NamedEngine& e : options.engines) engines_.push_back({++number, e.name, e.command});
    const int64_t k = number;
    for (int64_t a = 1; a <= k; ++a) {
      for (int64_t b = a + 1; b <= k; ++b) pairings_.push_back({a, b});
      if (options.tournament == TournamentKind::kGauntlet) break;
    }
  } else {
    engines_.push_back({1, "", options.black});
    engines_.push_back({2, "", options.white});
    pairings_.push_back({1, 2});
  }
  const int64_t per_pairing_units = per_pairing_ / unit_ + (per_pairing_ % unit_ != 0);
  // PlannedGames bounds this for options the parser took; anything larger
  // plays nothing rather than overflow.
  if (PlannedGames(options) < 0) {
    per_pairing_ = 0;
    units_ = 0;
  } else {
    units_ = per_pairing_units * static_cast<int64_t>(pairings_.size());
  }
}

int64_t MatchPlan::LastGame() const { return units_ * unit_; }

bool MatchPlan::Locate(int64_t game, PlannedGame* planned) const {
  // Also keeps the divisions below from a zero divisor, since without pairings LastGame is 0.
  if (game < 1 || game > LastGame()) return false;
  const int64_t unit = (game - 1) / unit_;
  const int64_t within = (game - 1) % unit_;
  const int64_t pairings = static_cast<int64_t>(pairings_.size());
  // With 3 pairings of 5 games in units of 2, game 10 is unit 4, second place: index 4 / 3 * 2 + 1
  // = 3 of pairing 1, so b is Black. Game 14 gives index 5, which is no game.
  const int64_t index = unit / pairings * unit_ + within;
  if (index >= per_pairing_) return false;
  const Pairing& pairing = pairings_[static_cast<size_t>(unit % pairings)];
  planned->pairing = unit % pairings;
  planned->index = index;
  const bool first_black = !alternate_ || index % 2 == 0;
  planned->black = first_black ? pairing.a : pairing.b;
  planned->white = first_black ? pairing.b : pairing.a;
  return true;
}

std::function<bool(int64_t)> PlannedGameNumbers(std::string_view settings_line) {
  using Json = nlohmann::json;
  const Json parsed = Json::parse(settings_line, nullptr, false);
  const Json* match = nullptr;
  if (parsed.is_object() && parsed.contains("match") && parsed["match"].is_object()) {
    match = &parsed["match"];
  }
  // Only what numbers the games: how many, how many engines and how they
  // pair, and whether games come in pairs.
  MatchOptions options;
  options.games = 0;
  if (match != nullptr) {
    const auto text = [match](const char* key) {
      const auto it = match->find(key);
      return it != match->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto games = match->find("games");
    if (games != match->end() && games->is_number_integer()) options.games = games->get<int64_t>();
    const auto alternate = match->find("alternate");
    options.alternate =
        alternate != match->end() && alternate->is_boolean() && alternate->get<bool>();
    options.openings = text("openings");
    options.tournament =
        text("tournament") == "gauntlet" ? TournamentKind::kGauntlet : TournamentKind::kRoundRobin;
    const auto engines = match->find("engine");
    if (engines != match->end() && engines->is_array()) {
      for (const Json& e : *engines) {
        options.engines.push_back({e.is_string() ? e.get<std::string>() : std::string(), ""});
      }
    }
  }
  auto plan = std::make_shared<const MatchPlan>(options);
  return [plan = std::move(plan)](int64_t game) {
    PlannedGame planned;
    return plan->Locate(game, &planned);
  };
}

}  // namespace botwire::match
