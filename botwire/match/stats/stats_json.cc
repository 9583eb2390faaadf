#include "botwire/match/stats/stats_json.h"

#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

namespace botwire::match::stats {
namespace {

using Json = nlohmann::ordered_json;

Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

std::string nameOf(const TournamentSummary& summary, size_t i) {
  return i < summary.engines.size() ? summary.engines[i] : std::string();
}

Json engines(const TournamentSummary& summary) {
  Json list = Json::array();
  for (size_t i = 0; i < summary.ratings.engines.size(); ++i) {
    const EngineRating& e = summary.ratings.engines[i];
    Json entry;
    entry["name"] = nameOf(summary, i);
    entry["games"] = e.games;
    entry["points"] = e.points;
    entry["score"] = e.games > 0 ? Json(e.points / static_cast<double>(e.games)) : Json(nullptr);
    entry["rated"] = e.rated;
    entry["rating"] = number(e.rating);
    entry["interval"] = Json::array({number(e.low), number(e.high)});
    list.push_back(std::move(entry));
  }
  return list;
}

Json crosstable(const Ratings& ratings) {
  Json rows = Json::array();
  for (size_t i = 0; i < ratings.points.size(); ++i) {
    Json row = Json::array();
    for (size_t j = 0; j < ratings.points[i].size(); ++j) {
      row.push_back(i == j || ratings.games[i][j] == 0 ? Json(nullptr)
                                                       : Json(ratings.points[i][j]));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Json pairing(const TournamentSummary& summary, const PairingSummary& p) {
  const PairingStats& s = p.stats;
  Json entry;
  entry["engines"] = Json::array({nameOf(summary, p.a), nameOf(summary, p.b)});
  entry["games"] = s.games;
  entry["wins"] = s.counts.wins;
  entry["draws"] = s.counts.draws;
  entry["losses"] = s.counts.losses;
  if (s.pentanomial) {
    entry["pairs"] = Json::array();
    for (const int64_t n : p.pairs.n) entry["pairs"].push_back(n);
  }
  entry["score"] = s.score;
  entry["elo"] = number(s.elo);
  entry["elo_text"] = EloEstimateText(s);
  entry["interval"] = Json::array({number(s.elo_low), number(s.elo_high)});
  entry["los"] = s.los;
  entry["variance"] = s.pentanomial ? "pentanomial" : "trinomial";
  return entry;
}

}  // namespace

std::string StatisticsJson(const TournamentSummary& summary) {
  try {
    Json out;
    out["engines"] = engines(summary);
    out["anchor"] = {{"engine", nameOf(summary, summary.ratings.anchor.engine)},
                     {"elo", summary.ratings.anchor.elo}};
    out["virtual_draws"] = summary.ratings.virtual_draws;
    if (summary.ratings.virtual_draws) out["note"] = std::string(kVirtualDrawNote);
    out["crosstable"] = crosstable(summary.ratings);
    out["pairings"] = Json::array();
    for (const PairingSummary& p : summary.pairings) out["pairings"].push_back(pairing(summary, p));
    if (summary.sprt) {
      const SprtSummary& t = *summary.sprt;
      out["sprt"] = {{"elo0", t.settings.elo0},
                     {"elo1", t.settings.elo1},
                     {"alpha", t.settings.alpha},
                     {"beta", t.settings.beta},
                     {"llr", number(t.result.llr)},
                     {"lower", t.result.lower},
                     {"upper", t.result.upper},
                     {"state", std::string(SprtStateText(t.result.state))},
                     {"model", t.result.pentanomial ? "pentanomial" : "trinomial"},
                     {"samples", t.result.samples}};
      if (const std::optional<SprtDecision>& d = t.decision) {
        out["sprt"]["decision"] = {{d->pairs ? "pair" : "game", d->at}, {"llr", number(d->llr)}};
      }
    }
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception&) {
    // Only allocation can fail here.
    return std::string();
  }
}

}  // namespace botwire::match::stats
