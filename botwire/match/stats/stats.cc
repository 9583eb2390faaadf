#include "botwire/match/stats/stats.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace botwire::match::stats {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Below this a variance counts as zero: the scores of the classes are
// multiples of 1/4, so a real spread is far above rounding noise.
constexpr double kZeroVariance = 1e-12;

void setInterval(PairingStats* stats, double se) {
  const double low = stats->score - kZ95 * se, high = stats->score + kZ95 * se;
  stats->elo_low = low <= 0 ? -kInf : EloOfScore(low);
  stats->elo_high = high >= 1 ? kInf : EloOfScore(high);
}

void setWilson(PairingStats* stats) {
  const double n = static_cast<double>(stats->games), s = stats->score, z2 = kZ95 * kZ95;
  const double center = s + z2 / (2 * n);
  const double half = kZ95 * std::sqrt(s * (1 - s) / n + z2 / (4 * n * n));
  const double low = (center - half) / (1 + z2 / n), high = (center + half) / (1 + z2 / n);
  stats->wilson = true;
  stats->elo_low = EloOfScore(low);
  stats->elo_high = EloOfScore(high);
}

PairingStats base(const GameCounts& counts) {
  PairingStats stats;
  stats.counts = counts;
  const double w = static_cast<double>(counts.wins), d = static_cast<double>(counts.draws),
               l = static_cast<double>(counts.losses);
  const double n = w + d + l;
  stats.games = counts.games();
  stats.los = LikelihoodOfSuperiority(counts.wins, counts.losses);
  if (n <= 0) {
    stats.elo_low = -kInf;
    stats.elo_high = kInf;
    return stats;
  }
  stats.score = (w + d / 2) / n;
  // Exact ends, not a rounded quotient that misses 0 or 1.
  if (counts.draws == 0 && counts.losses == 0) stats.score = 1;
  if (counts.wins == 0 && counts.draws == 0) stats.score = 0;
  stats.elo = EloOfScore(stats.score);
  return stats;
}

}  // namespace

int64_t GameCounts::games() const {
  int64_t sum = 0;
  for (const int64_t count : {wins, draws, losses}) {
    if (__builtin_add_overflow(sum, count, &sum)) return std::numeric_limits<int64_t>::max();
  }
  return sum;
}

void GameCounts::Add(int half_points) {
  int64_t* counts[] = {&losses, &draws, &wins};
  if (half_points >= 0 && half_points <= 2) ++*counts[half_points];
}

void PairCounts::Add(int first, int second) {
  if (first >= 0 && first <= 2 && second >= 0 && second <= 2) {
    ++n[static_cast<size_t>(first + second)];
  }
}

int64_t PairCounts::pairs() const {
  int64_t sum = 0;
  for (const int64_t count : n) {
    if (__builtin_add_overflow(sum, count, &sum)) return std::numeric_limits<int64_t>::max();
  }
  return sum;
}

double EloOfScore(double score) {
  if (!(score > 0)) return -kInf;
  if (!(score < 1)) return kInf;
  return -400 * std::log10(1 / score - 1);
}

double ScoreOfElo(double elo) { return 1 / (1 + std::pow(10.0, -elo / 400)); }

double LikelihoodOfSuperiority(int64_t wins, int64_t losses) {
  const double w = static_cast<double>(wins), l = static_cast<double>(losses);
  if (w + l <= 0) return 0.5;
  return 0.5 * (1 + std::erf((w - l) / std::sqrt(2 * (w + l))));
}

PairingStats PairingStatistics(const GameCounts& counts) {
  PairingStats stats = base(counts);
  if (stats.games == 0) return stats;
  const double n = static_cast<double>(stats.games), s = stats.score;
  const double var = (static_cast<double>(counts.wins) * (1 - s) * (1 - s) +
                      static_cast<double>(counts.draws) * (0.5 - s) * (0.5 - s) +
                      static_cast<double>(counts.losses) * s * s) /
                     n;
  if (var < kZeroVariance) {
    setWilson(&stats);
  } else {
    setInterval(&stats, std::sqrt(var / n));
  }
  return stats;
}

PairingStats PairingStatistics(const GameCounts& counts, const PairCounts& pairs) {
  if (pairs.pairs() == 0) return PairingStatistics(counts);
  PairingStats stats = base(counts);
  stats.pairs = pairs.pairs();
  stats.pentanomial = true;
  if (stats.games == 0) return stats;
  const double m = static_cast<double>(stats.pairs);
  double mean = 0;
  for (size_t k = 0; k < 5; ++k) mean += static_cast<double>(pairs.n[k]) * (k / 4.0);
  mean /= m;
  double var_pair = 0;
  for (size_t k = 0; k < 5; ++k) {
    const double d = k / 4.0 - mean;
    var_pair += static_cast<double>(pairs.n[k]) * d * d;
  }
  var_pair /= m;
  if (var_pair < kZeroVariance) {
    setWilson(&stats);
  } else {
    setInterval(&stats, std::sqrt(2 * var_pair / static_cast<double>(stats.games)));
  }
  return stats;
}

std::string EloText(double elo) {
  if (std::isinf(elo)) return elo > 0 ? "+inf" : "-inf";
  if (std::isnan(elo)) return "-";
  char text[64];
  // "+0.0" rather than "-0.0" for a difference that rounds to nothing.
  if (std::fabs(elo) < 0.05) elo = 0;
  std::snprintf(text, sizeof text, "%+.1f", elo);
  return text;
}

std::string EloEstimateText(const PairingStats& stats) {
  if (stats.games == 0) return "-";
  if (std::isinf(stats.elo)) {
    return stats.elo > 0 ? "> " + EloText(stats.elo_low) : "< " + EloText(stats.elo_high);
  }
  return EloText(stats.elo) + " [" + EloText(stats.elo_low) + ", " + EloText(stats.elo_high) + "]";
}

std::string LosText(double los) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100 * los);
  return text;
}

}  // namespace botwire::match::stats
