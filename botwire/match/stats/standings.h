// Every statistic of a match or tournament in one value: the engines'
// ratings and crosstable (ratings.h), each pairing's score, Elo
// difference, interval and LOS (stats.h), and, for a match of two engines,
// the sequential test (sprt.h). The JSON of -summary and the HTML report
// are both made from it.
//
// A match of two engines is a tournament of one pairing. Recomputing after
// a game costs O(k^3) for k engines plus O(pairings); nothing grows with
// the number of games, since the caller keeps the counts.
//
// Pure functions on plain values; any thread.
#ifndef BOTWIRE_MATCH_STATS_STANDINGS_H_
#define BOTWIRE_MATCH_STATS_STANDINGS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "botwire/match/stats/ratings.h"
#include "botwire/match/stats/sprt.h"
#include "botwire/match/stats/stats.h"

namespace botwire::match::stats {

// What one pairing has played, from engine a's side: every game with a
// result (Void and unknown games are not counted), and, when the pairing
// plays pairs of games (one opening, colours swapped), the complete pairs
// that have no Void or unknown game.
struct PairingRecord {
  size_t a = 0;
  size_t b = 0;
  GameCounts games;
  bool paired = false;  // the match plays pairs of games
  PairCounts pairs;     // complete pairs; used only when paired
};

struct PairingSummary {
  size_t a = 0;
  size_t b = 0;
  PairingStats stats;
  PairCounts pairs;  // as given; only meaningful when stats.pentanomial
};

// Where the test decided: the first sample that took the LLR across a
// bound. A decision stands: samples counted after it (the games that were
// in play when it came) change the LLR, never the state.
struct SprtDecision {
  SprtState state = SprtState::kContinue;  // kH0 or kH1
  double llr = 0;       // the LLR after that sample
  int64_t at = 0;       // the pair (from 1) or, without pairs, the game that completed it
  bool pairs = false;   // `at` is a pair number
};

struct SprtSummary {
  SprtSettings settings;
  // The test over every sample counted; with a decision, its state is the
  // decision's.
  SprtResult result;
  std::optional<SprtDecision> decision;
};

struct TournamentSummary {
  std::vector<std::string> engines;  // names as tables show them, in order
  Ratings ratings;
  std::vector<PairingSummary> pairings;  // in the order given
  std::optional<SprtSummary> sprt;
};

// The statistics of `pairings` among `engines` (a and b index into it;
// pairings with bad indexes are left out of everything). With `sprt`, the
// test runs on the first pairing (the match's two engines): on its pairs
// when it is paired, on its games otherwise; no test without a pairing.
TournamentSummary SummariseTournament(std::vector<std::string> engines,
                                      std::span<const PairingRecord> pairings,
                                      RatingAnchor anchor = {},
                                      const SprtSettings* sprt = nullptr);

}  // namespace botwire::match::stats

#endif  // BOTWIRE_MATCH_STATS_STANDINGS_H_
