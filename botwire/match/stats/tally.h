// The counts behind a match's statistics, kept as games end: for each
// pairing its games from its first engine's side and, when games come in
// pairs (plan.h), its complete pairs for the pentanomial model; with them
// the statistics of standings.h, and the curves the report draws.
//
// Engines are told by their numbers (EngineSide::engine, 1, 2, ...); a
// pairing is the two numbers, the lower one its first engine a. A game
// counts when it has a result (won, lost or drawn); a Void or unknown game
// counts in no score, and a pair with such a game, or with a game missing,
// counts in no pair (its other game still counts in the score).
//
// Memory: per pairing a few counts and two bounded chart series
// (report.h), and per pair whose second game has not ended yet one entry;
// nothing grows with the number of games. A plain value: one thread at a
// time (the match runner holds its lock).
//
// The test's decision. With the test's settings given (TrackSprt), the
// first sample that takes its LLR across a bound is kept as the decision
// (standings.h, SprtDecision): the state Summarise reports from then on,
// whatever the samples counted later do to the LLR. Samples counted while
// deciding is off (SetDeciding) move the LLR and decide nothing.
#ifndef BOTWIRE_MATCH_STATS_TALLY_H_
#define BOTWIRE_MATCH_STATS_TALLY_H_

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "botwire/match/game/outcome.h"
#include "botwire/match/results/continuation.h"
#include "botwire/match/results/kept_games.h"
#include "botwire/match/stats/chart_series.h"
#include "botwire/match/stats/ratings.h"
#include "botwire/match/stats/sprt.h"
#include "botwire/match/stats/standings.h"

namespace botwire::match::stats {

// What the statistics need of a match's settings line.
struct MatchShape {
  bool paired = false;  // games come in pairs of one opening, colours swapped
  std::optional<SprtSettings> sprt;
  bool sharded = false;  // a shard of several: it never ran the test itself
};

// Reads the shape from a settings line (results.h), without its line
// feed: paired when it has openings and alternates colours (a tournament,
// one with "engine", always does); the test of its "sprt"; sharded when its
// "shard" is I/N with N above 1. Anything it cannot read leaves the
// defaults (single games, no test, no shards).
MatchShape ShapeOfSettingsLine(std::string_view line);

class PairingTally {
 public:
  // `paired`: games 2U+1 and 2U+2 form pair U (plan.h's units of two).
  explicit PairingTally(bool paired) : paired_(paired) {}

  // Counts game `game`, played by engines `black` and `white` (their
  // numbers, 1 to kMaxMatchEngines of outcome.h; others, which only a
  // results file made by hand can hold, are ignored), that ended so. Each
  // game once.
  // Returns true when it completed a pair of the match's first pairing,
  // which the sequential test counts (with single games, every game of it
  // that counts).
  bool Add(int64_t game, int64_t black, int64_t white, results::Verdict verdict);

  // The pairings seen so far, in order of (a, b), with engine indexes
  // a - 1 and b - 1.
  std::vector<PairingRecord> Records() const;

  // The statistics of the engines 1..k, k the largest number seen (or
  // names.size() when larger); names[i] names engine i + 1 (missing ones
  // are "engine N"). The test, when given, on the pairing of engines 1
  // and 2.
  TournamentSummary Summarise(std::vector<std::string> names, RatingAnchor anchor,
                              const SprtSettings* sprt) const;

  // The sequential test on the pairing of engines 1 and 2.
  SprtResult Sprt(const SprtSettings& settings) const;

  // The charts of the report: per pairing (in Records' order) the score
  // of a after each counted game, and the test's LLR after each sample
  // (kept when Add is told the settings through TrackSprt).
  std::vector<ChartSeries> ScoreCharts() const;
  const ChartSeries& llr_chart() const { return llr_chart_; }
  // The test whose LLR is charted and whose first crossing of a bound is
  // kept as its decision.
  void TrackSprt(const SprtSettings& settings) { tracked_ = settings; }

  // Whether a sample counted from now on may decide the test (on at the
  // start). Off for the games a summary counts after a gap in its files,
  // and while a continued match counts its file's games (its file says
  // whether the test had decided: Decide).
  void SetDeciding(bool deciding) { deciding_ = deciding; }
  // Takes `decision` as the test's, unless it has decided already.
  void Decide(const SprtDecision& decision);
  // The test's decision; none while it continues.
  const std::optional<SprtDecision>& decision() const { return decision_; }

 private:
  struct Pairing {
    PairingRecord record;
    ChartSeries scores;
  };
  // A pair of which one game has ended: a's half points in it, or -1 when
  // it counts in no pair.
  using Pending = int;

  const bool paired_;
  int64_t max_engine_ = 0;
  std::map<std::pair<int64_t, int64_t>, Pairing> pairings_;
  std::unordered_map<int64_t, Pending> pending_;  // by pair number
  std::optional<SprtSettings> tracked_;
  ChartSeries llr_chart_;
  bool deciding_ = true;
  std::optional<SprtDecision> decision_;
};

// The decision of `result` (a test of `paired` samples) reached by the
// sample game `game` completed. Pure.
SprtDecision DecisionAt(const SprtResult& result, int64_t game, bool paired);
// The decision a results file recorded (continuation.h). Pure.
SprtDecision DecisionOfRecord(const results::RecordedDecision& recorded, bool paired);

// The statistics of `games` (games of `list`, each once, in order of game
// number, as GameList::KeepLatest leaves them), engines told by number and
// named by their labels, of a match of `shape`. `anchor`, "NAME=ELO" or
// empty, names an engine by its EngineName (its label without the
// number). The test's decision: `recorded` when given (the one the run
// that played the games kept); otherwise, for shards, the first crossing
// of a bound when the games are counted in order over their gap-free
// prefix (games 1, 2, ... up to the first that is missing or was
// interrupted), and "continue" while there is none; otherwise none, and
// the state is that of the LLR over
// every game (a run that never recorded a decision never crossed a bound
// in the order its games ended). Error: ParseAnchor's texts.
botwire::Error SummariseGames(const results::GameList& list,
                              std::span<const results::KeptGame> games, const MatchShape& shape,
                              const std::optional<SprtDecision>& recorded,
                              std::string_view anchor, TournamentSummary* summary);

}  // namespace botwire::match::stats

#endif  // BOTWIRE_MATCH_STATS_TALLY_H_
