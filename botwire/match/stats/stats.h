// The statistics of one pairing of two engines: the score, the Elo
// difference with a 95% confidence interval, and the likelihood of
// superiority. Everything is seen from the pairing's first engine, A.
//
// Formulas (sources: A. E. Elo, "The Rating of Chessplayers, Past and
// Present", 1978, for the logistic scale; the normal approximation of a
// mean's sampling distribution for the interval; E. B. Wilson, "Probable
// inference, the law of succession, and statistical inference", JASA 22,
// 1927, for the degenerate interval; the chess programming wiki's "Match
// Statistics" page for the LOS; M. Van den Bergh's notes on the
// pentanomial model of paired games, 2020, for their variance):
//
//   score       s = (W + D/2) / N                 N = W + D + L games
//   Elo         E(s) = -400 log10(1/s - 1)        (logistic scale)
//   trinomial   var = [W (1-s)^2 + D (1/2-s)^2 + L s^2] / N
//               se  = sqrt(var / N)
//   pentanomial with M game pairs, n_k of them giving A k/2 points
//               (k = 0..4, pair score x_k = k/4 as a fraction):
//               m   = sum_k n_k x_k / M
//               var_pair = sum_k n_k (x_k - m)^2 / M
//               se  = sqrt(2 var_pair / N)
//               (a pair's score is the mean of two games, so 2 var_pair is
//               the variance of one game's share; with N = 2M this is
//               sqrt(var_pair / M). Games outside complete pairs count in
//               s and N.)
//   interval    [E(s - z se), E(s + z se)], z = 1.959964 (95%); an end
//               beyond 0 or 1 is -inf or +inf
//   LOS         1/2 [1 + erf((W - L) / sqrt(2 (W + L)))], 1/2 when
//               W + L = 0; draws carry no evidence of which engine is
//               stronger, paired or not
//
// Degenerate cases, each with its defined output:
//   - no games: score 1/2, Elo 0, interval (-inf, +inf), LOS 1/2.
//   - a sample of zero variance (every game, or with pairs every pair,
//     ended the same way: all wins, all losses, all draws, all pairs
//     split 1-1): the normal interval would have no width, so the interval
//     is the 95% Wilson score interval of s over N games,
//       (s + z^2/2N +- z sqrt(s(1-s)/N + z^2/4N^2)) / (1 + z^2/N),
//     in Elo. All wins: Elo +inf, shown "> +X" with X the interval's
//     lower end (4 wins: "> +7.0"); all losses: -inf, "< -X".
//   - with pairs but no complete pair: the trinomial variance.
//
// Pure functions on plain values; any thread.
#ifndef BOTWIRE_MATCH_STATS_STATS_H_
#define BOTWIRE_MATCH_STATS_STATS_H_

#include <array>
#include <cstdint>
#include <string>

namespace botwire::match::stats {

// Games between A and B, from A's side.
struct GameCounts {
  int64_t wins = 0;
  int64_t draws = 0;
  int64_t losses = 0;
  // The sum, saturated at INT64_MAX rather than overflowing.
  int64_t games() const;
  // Counts one game from A's half points in it: 2 a win, 1 a draw, 0 a
  // loss; any other value counts nothing.
  void Add(int half_points);
};

// Complete pairs of games (one opening, colours swapped): n[k] pairs in
// which A scored k/2 points, k = 0..4.
struct PairCounts {
  std::array<int64_t, 5> n{};
  int64_t pairs() const;  // saturated like GameCounts::games
  // Counts one complete pair from A's half points in its two games (each
  // 0, 1 or 2, as GameCounts::Add): class first + second. Any other value
  // counts nothing. A pair with a Void or unknown game is not counted.
  void Add(int first, int second);
};

// The z value of a two-sided 95% interval of the normal distribution.
inline constexpr double kZ95 = 1.959963984540054;

struct PairingStats {
  int64_t games = 0;
  GameCounts counts;
  int64_t pairs = 0;         // complete pairs behind the variance; 0: trinomial
  bool pentanomial = false;  // the variance came from pairs
  double score = 0.5;        // s, a fraction of the points
  double elo = 0;            // E(s); +-inf when s is 1 or 0
  double elo_low = 0;        // the 95% interval in Elo; may be -inf
  double elo_high = 0;       // may be +inf
  bool wilson = false;       // the interval is Wilson's (zero variance)
  double los = 0.5;          // likelihood that A is the stronger, 0..1
};

// The statistics of `counts` (trinomial). Counts must not be negative;
// sums beyond 2^53 lose precision but never overflow (they are added as
// doubles).
PairingStats PairingStatistics(const GameCounts& counts);
// The same with the variance from `pairs` when it holds at least one pair.
PairingStats PairingStatistics(const GameCounts& counts, const PairCounts& pairs);

// E(s): the logistic Elo difference of score s (0..1); +-inf at the ends.
double EloOfScore(double score);
// The inverse: the expected score of a difference of `elo`.
double ScoreOfElo(double elo);

// The LOS of W wins and L losses, as above.
double LikelihoodOfSuperiority(int64_t wins, int64_t losses);

// An Elo value with a sign and one decimal: "+147.2", "-3.0", "+0.0";
// "+inf", "-inf".
std::string EloText(double elo);

// The estimate as a table shows it: "+147.2 [+86.2, +218.3]"; all wins
// "> +7.0", all losses "< -7.0"; no games "-".
std::string EloEstimateText(const PairingStats& stats);

// The LOS as a percentage with one decimal: "97.7%".
std::string LosText(double los);

}  // namespace botwire::match::stats

#endif  // BOTWIRE_MATCH_STATS_STATS_H_
