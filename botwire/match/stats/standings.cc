#include "botwire/match/stats/standings.h"

#include <utility>

namespace botwire::match::stats {

TournamentSummary SummariseTournament(std::vector<std::string> engines,
                                      std::span<const PairingRecord> pairings,
                                      RatingAnchor anchor, const SprtSettings* sprt) {
  TournamentSummary summary;
  summary.engines = std::move(engines);
  const size_t k = summary.engines.size();
  std::vector<TournamentPairing> played;
  for (const PairingRecord& p : pairings) {
    if (p.a >= k || p.b >= k || p.a == p.b) continue;
    played.push_back({p.a, p.b, p.games});
    PairingSummary s;
    s.a = p.a;
    s.b = p.b;
    s.pairs = p.paired ? p.pairs : PairCounts{};
    s.stats = p.paired ? PairingStatistics(p.games, p.pairs) : PairingStatistics(p.games);
    summary.pairings.push_back(s);
    if (sprt != nullptr && !summary.sprt) {
      SprtSummary test;
      test.settings = *sprt;
      test.result = p.paired ? SprtOfPairs(*sprt, p.pairs) : SprtOfGames(*sprt, p.games);
      summary.sprt = test;
    }
  }
  summary.ratings = FitRatings(k, played, anchor);
  return summary;
}

}  // namespace botwire::match::stats
