// Ratings of the engines of a tournament, by maximum likelihood, with a
// 95% interval each, and the crosstable of their scores.
//
// The model is the logistic (Bradley-Terry) one on the Elo scale: engine i
// scores against j with expectation p_ij = 1 / (1 + 10^((r_j - r_i)/400)),
// a draw counting half a point each way, colours not told apart (every
// pairing alternates them). With S_ij the points i scored against j in
// n_ij games, the ratings maximise
//   LL(r) = sum_{i<j} S_ij log p_ij + S_ji log p_ji,
// with the anchor's rating held at its value (the first engine at 0 unless
// an anchor NAME=ELO is given). With c = ln(10)/400 the gradient is
// c sum_j (S_ij - n_ij p_ij) and the Hessian -c^2 times the Laplacian of
// the weights n_ij p_ij p_ji; the fit is Newton's method on that concave
// function (each step halved until LL does not fall), from all ratings
// equal, to 1e-9 Elo. The interval of a rating is r_i +- 1.96 sqrt(C_ii),
// C the inverse of the information matrix c^2 L with the anchor's row and
// column taken out (D. R. Hunter, "MM algorithms for generalized
// Bradley-Terry models", Ann. Statist. 32, 2004, for the model; the
// information matrix is the standard asymptotic covariance of a maximum-
// likelihood estimate). The anchor's interval is its value alone.
//
// When is the fit finite? Exactly when, within each group of engines
// joined by games, every engine can be reached from every other along "i
// scored at least half a point against j". When an engine is unbeaten or
// winless, or a pairing is one-sided in a way that breaks that chain, one
// virtual draw is added to every pairing that has games (virtual_draws;
// the crosstable and the games shown are the real ones, and tables say so
// in a note, kVirtualDrawNote). An engine that no games join to the
// anchor (a pairing not played yet) has no rating (rated false).
//
// Cost: one fit is O(k^3) per Newton step for k engines and does not grow
// with the number of games (the caller keeps the counts per pairing).
//
// Pure functions on plain values; any thread.
#ifndef BOTWIRE_MATCH_STATS_RATINGS_H_
#define BOTWIRE_MATCH_STATS_RATINGS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "botwire/match/stats/stats.h"

namespace botwire::match::stats {

// The games of engines `a` and `b` (indexes into the tournament's
// engines), counted from a's side. A pairing may appear more than once;
// its counts add up.
struct TournamentPairing {
  size_t a = 0;
  size_t b = 0;
  GameCounts counts;
};

struct RatingAnchor {
  size_t engine = 0;  // index of the engine whose rating is fixed
  double elo = 0;
};

// Reads "NAME=ELO" (split at the last "=", so that a name may hold one),
// NAME one of `engines` exactly, ELO a decimal number within
// [-100000, 100000]. On failure *anchor is unchanged and the error's text
// is one of
//   -anchor "TEXT" is not NAME=ELO
//   -anchor "TEXT": no engine is named "NAME"
//   -anchor "TEXT": "ELO" is not a number within [-100000, 100000]
// (quoted as textutil::Quote does).
botwire::Error ParseAnchor(std::string_view text, std::span<const std::string> engines,
                              RatingAnchor* anchor);

// The note tables show under ratings fitted with virtual draws.
inline constexpr std::string_view kVirtualDrawNote =
    "ratings include one virtual draw per pairing: without it an unbeaten or winless engine "
    "would have no finite rating";

struct EngineRating {
  int64_t games = 0;     // real games, all pairings
  double points = 0;     // real points: a win 1, a draw 1/2
  bool rated = false;    // false: no games join it to the anchor
  double rating = 0;     // Elo; NaN when not rated
  double low = 0;        // 95% interval; the anchor's is its rating
  double high = 0;
};

struct Ratings {
  std::vector<EngineRating> engines;  // in the engines' order
  RatingAnchor anchor;
  bool virtual_draws = false;
  // The crosstable: points[i][j] what i scored against j, games[i][j] the
  // games they played (points[i][j] + points[j][i] == games[i][j]).
  std::vector<std::vector<double>> points;
  std::vector<std::vector<int64_t>> games;
};

// The ratings of `engine_count` engines from `pairings`. Pairings that
// name an engine outside [0, engine_count), or one engine twice, are
// ignored; an anchor outside that range is taken as engine 0 at its elo.
Ratings FitRatings(size_t engine_count, std::span<const TournamentPairing> pairings,
                   RatingAnchor anchor = {});

}  // namespace botwire::match::stats

#endif  // BOTWIRE_MATCH_STATS_RATINGS_H_
