#include "botwire/match/stats/standings_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "textutil/shown_text.h"

namespace botwire::match::stats {
namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string Format(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// Points with one decimal: a half shows as ".5".
std::string Points(double points) { return Format("%.1f", points); }

std::string Name(const TournamentSummary& s, size_t i) {
  return i < s.engines.size() ? textutil::ShownText(s.engines[i])
                              : "engine " + std::to_string(i + 1);
}


std::string Pairings(const TournamentSummary& s) {
  Rows rows = {{"pairing", "games", "score", "draws", "Elo", "LOS", "variance"}};
  for (const PairingSummary& p : s.pairings) {
    const PairingStats& st = p.stats;
    const double points =
        static_cast<double>(st.counts.wins) + 0.5 * static_cast<double>(st.counts.draws);
    std::string variance = st.pentanomial ? "pentanomial, " + std::to_string(st.pairs) +
                                                (st.pairs == 1 ? " pair" : " pairs")
                                          : "trinomial";
    rows.push_back({Name(s, p.a) + " vs " + Name(s, p.b), std::to_string(st.games),
                    st.games == 0 ? "-" : Points(points) + " (" + Format("%.1f%%", 100 * st.score) + ")",
                    std::to_string(st.counts.draws), EloEstimateText(st), LosText(st.los),
                    std::move(variance)});
  }
  return textutil::Columns(rows);
}

std::string RatingsTable(const TournamentSummary& s) {
  const Ratings& r = s.ratings;
  std::vector<size_t> order;
  for (size_t i = 0; i < r.engines.size(); ++i) order.push_back(i);
  // Best first; engines without a rating last, in their order.
  std::stable_sort(order.begin(), order.end(), [&r](size_t x, size_t y) {
    const EngineRating &a = r.engines[x], &b = r.engines[y];
    if (a.rated != b.rated) return a.rated;
    return a.rated && a.rating > b.rating;
  });
  Rows rows = {{"rating", "engine", "games", "points", "interval"}};
  for (size_t i : order) {
    const EngineRating& e = r.engines[i];
    std::string interval = !e.rated               ? "not joined to the anchor by games"
                           : i == r.anchor.engine ? "anchor"
                                                  : "[" + EloText(e.low) + ", " + EloText(e.high) + "]";
    rows.push_back({e.rated ? EloText(e.rating) : "-", Name(s, i), std::to_string(e.games),
                    Points(e.points), std::move(interval)});
  }
  return textutil::Columns(rows);
}

std::string Crosstable(const TournamentSummary& s) {
  const Ratings& r = s.ratings;
  Rows rows;
  std::vector<std::string> head = {"crosstable"};
  for (size_t j = 0; j < r.points.size(); ++j) head.push_back(Name(s, j));
  rows.push_back(std::move(head));
  for (size_t i = 0; i < r.points.size(); ++i) {
    std::vector<std::string> row = {Name(s, i)};
    for (size_t j = 0; j < r.points[i].size(); ++j) {
      row.push_back(i == j || r.games[i][j] == 0 ? "-" : Points(r.points[i][j]) + "/" +
                                                             std::to_string(r.games[i][j]));
    }
    rows.push_back(std::move(row));
  }
  return textutil::Columns(rows);
}

}  // namespace

std::string SprtLine(const SprtSummary& test) {
  const SprtResult& r = test.result;
  const std::string bounds = "[" + Format("%.2f", r.lower) + ", " + Format("%.2f", r.upper) + "]";
  const std::string samples =
      std::to_string(r.samples) + (r.pentanomial ? (r.samples == 1 ? " pair" : " pairs")
                                                 : (r.samples == 1 ? " game" : " games"));
  const std::string head = "SPRT " + SprtSettingsText(test.settings) + ": ";
  if (const std::optional<SprtDecision>& d = test.decision) {
    return head + (d->state == SprtState::kH1 ? "H1" : "H0") + " accepted at " +
           (d->pairs ? "pair " : "game ") + std::to_string(d->at) + ", LLR " +
           Format("%.2f", d->llr) + " " + bounds + "; LLR " + Format("%.2f", r.llr) +
           " over all " + samples + "\n";
  }
  const std::string state = r.state == SprtState::kContinue ? "continue"
                            : r.state == SprtState::kH0     ? "H0 accepted"
                                                            : "H1 accepted";
  return head + "LLR " + Format("%.2f", r.llr) + " " + bounds + ", " + samples + ": " + state +
         "\n";
}

std::string StandingsText(const TournamentSummary& s) {
  int64_t games = 0;
  for (const PairingSummary& p : s.pairings) games += p.stats.games;
  std::string out;
  if (games > 0) {
    out += "\n" + Pairings(s);
    if (s.engines.size() > 2) {
      out += "\n" + RatingsTable(s) + "\n" + Crosstable(s);
      if (s.ratings.virtual_draws) out += "note: " + std::string(kVirtualDrawNote) + "\n";
    }
  }
  if (s.sprt) out += (out.empty() ? "\n" : "") + SprtLine(*s.sprt);
  return out;
}

}  // namespace botwire::match::stats
