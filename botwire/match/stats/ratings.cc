#include "botwire/match/stats/ratings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "textutil/number.h"
#include "textutil/quote.h"

namespace botwire::match::stats {
namespace {

using textutil::Quote;
using Matrix = std::vector<std::vector<double>>;

constexpr double kC = 2.302585092994046 / 400;  // ln(10) / 400
constexpr double kAnchorLimit = 100000;

int64_t saturatedAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<int64_t>::max();
  return sum;
}

// log(1 + e^x) without overflow.
double softplus(double x) { return x > 0 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x)); }

// Solves a x = b in place for a symmetric positive definite a (Cholesky);
// false when a is not (numerically) positive definite.
bool choleskyFactor(Matrix* a) {
  const size_t m = a->size();
  Matrix& l = *a;
  for (size_t j = 0; j < m; ++j) {
    double d = l[j][j];
    for (size_t k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
    if (!(d > 0)) return false;
    l[j][j] = std::sqrt(d);
    for (size_t i = j + 1; i < m; ++i) {
      double s = l[i][j];
      for (size_t k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
      l[i][j] = s / l[j][j];
    }
  }
  return true;
}

std::vector<double> choleskySolve(const Matrix& l, std::vector<double> b) {
  const size_t m = l.size();
  for (size_t i = 0; i < m; ++i) {
    for (size_t k = 0; k < i; ++k) b[i] -= l[i][k] * b[k];
    b[i] /= l[i][i];
  }
  for (size_t i = m; i-- > 0;) {
    for (size_t k = i + 1; k < m; ++k) b[i] -= l[k][i] * b[k];
    b[i] /= l[i][i];
  }
  return b;
}

// The engines reachable from `start` along edges where edge(i, j) holds,
// among `members`.
std::vector<bool> reach(size_t count, size_t start, const std::vector<bool>& members,
                        const auto& edge) {
  std::vector<bool> seen(count, false);
  std::vector<size_t> stack = {start};
  seen[start] = true;
  while (!stack.empty()) {
    const size_t i = stack.back();
    stack.pop_back();
    for (size_t j = 0; j < count; ++j) {
      if (members[j] && !seen[j] && edge(i, j)) {
        seen[j] = true;
        stack.push_back(j);
      }
    }
  }
  return seen;
}

// The fit on the engines `free` (the anchor's group less the anchor), the
// anchor at rating[anchor]. n and s hold the games and points used.
void fit(const Matrix& n, const Matrix& s, size_t anchor, const std::vector<size_t>& free,
         std::vector<double>* rating) {
  const size_t m = free.size();
  std::vector<size_t> group = free;
  group.push_back(anchor);
  std::vector<double>& r = *rating;
  auto logLikelihood = [&](const std::vector<double>& x) {
    double ll = 0;
    for (size_t a = 0; a < group.size(); ++a) {
      for (size_t b = a + 1; b < group.size(); ++b) {
        const size_t i = group[a], j = group[b];
        if (n[i][j] <= 0) continue;
        const double d = kC * (x[i] - x[j]);
        ll -= s[i][j] * softplus(-d) + s[j][i] * softplus(d);
      }
    }
    return ll;
  };
  // weights(i, j) = n_ij p_ij p_ji, the Laplacian of which is the negative
  // Hessian over c^2.
  auto laplacian = [&](const std::vector<double>& x, std::vector<double>* gradient) {
    Matrix lap(m, std::vector<double>(m, 0));
    gradient->assign(m, 0);
    for (size_t a = 0; a < m; ++a) {
      const size_t i = free[a];
      for (const size_t j : group) {
        if (j == i || n[i][j] <= 0) continue;
        const double p = 1 / (1 + std::exp(-kC * (x[i] - x[j])));
        (*gradient)[a] += s[i][j] - n[i][j] * p;
        const double w = n[i][j] * p * (1 - p);
        lap[a][a] += w;
        const auto other = std::find(free.begin(), free.end(), j);
        if (other != free.end()) lap[a][static_cast<size_t>(other - free.begin())] -= w;
      }
    }
    return lap;
  };
  double ll = logLikelihood(r);
  for (int iteration = 0; iteration < 200; ++iteration) {
    std::vector<double> gradient;
    Matrix lap = laplacian(r, &gradient);
    if (!choleskyFactor(&lap)) return;
    std::vector<double> step = choleskySolve(lap, gradient);
    double largest = 0;
    for (double& x : step) {
      x /= kC;
      largest = std::max(largest, std::fabs(x));
    }
    std::vector<double> next = r;
    double t = 1, next_ll = ll;
    for (int halving = 0; halving < 60; ++halving, t /= 2) {
      for (size_t a = 0; a < m; ++a) next[free[a]] = r[free[a]] + t * step[a];
      next_ll = logLikelihood(next);
      if (next_ll >= ll - 1e-12 * std::fabs(ll)) break;
    }
    r = next;
    ll = next_ll;
    if (t * largest < 1e-9) return;
  }
}

}  // namespace

Error ParseAnchor(std::string_view text, std::span<const std::string> engines,
                  RatingAnchor* anchor) {
  const size_t eq = text.rfind('=');
  if (eq == std::string_view::npos || eq == 0) {
    return Error::Failure("-anchor " + Quote(text) + " is not NAME=ELO");
  }
  const std::string_view name = text.substr(0, eq), value = text.substr(eq + 1);
  const auto found = std::find(engines.begin(), engines.end(), name);
  if (found == engines.end()) {
    return Error::Failure("-anchor " + Quote(text) + ": no engine is named " + Quote(name));
  }
  double elo = 0;
  if (textutil::ParseFloat64(value, &elo) != textutil::NumberStatus::kOk ||
      !(std::fabs(elo) <= kAnchorLimit)) {
    return Error::Failure("-anchor " + Quote(text) + ": " + Quote(value) +
                          " is not a number within [-100000, 100000]");
  }
  anchor->engine = static_cast<size_t>(found - engines.begin());
  anchor->elo = elo;
  return Error();
}

Ratings FitRatings(size_t engine_count, std::span<const TournamentPairing> pairings,
                   RatingAnchor anchor) {
  Ratings ratings;
  if (anchor.engine >= engine_count) anchor.engine = 0;
  ratings.anchor = anchor;
  const size_t k = engine_count;
  ratings.engines.resize(k);
  ratings.points.assign(k, std::vector<double>(k, 0));
  ratings.games.assign(k, std::vector<int64_t>(k, 0));
  if (k == 0) return ratings;
  for (const TournamentPairing& p : pairings) {
    if (p.a >= k || p.b >= k || p.a == p.b) continue;
    const GameCounts& c = p.counts;
    const double wins = static_cast<double>(std::max<int64_t>(c.wins, 0));
    const double draws = static_cast<double>(std::max<int64_t>(c.draws, 0));
    const double losses = static_cast<double>(std::max<int64_t>(c.losses, 0));
    const int64_t games = GameCounts{std::max<int64_t>(c.wins, 0), std::max<int64_t>(c.draws, 0),
                                     std::max<int64_t>(c.losses, 0)}
                              .games();
    ratings.points[p.a][p.b] += wins + draws / 2;
    ratings.points[p.b][p.a] += losses + draws / 2;
    ratings.games[p.a][p.b] = saturatedAdd(ratings.games[p.a][p.b], games);
    ratings.games[p.b][p.a] = ratings.games[p.a][p.b];
  }
  Matrix n(k, std::vector<double>(k, 0));
  Matrix s = ratings.points;
  for (size_t i = 0; i < k; ++i) {
    for (size_t j = 0; j < k; ++j) {
      n[i][j] = static_cast<double>(ratings.games[i][j]);
      ratings.engines[i].games = saturatedAdd(ratings.engines[i].games, ratings.games[i][j]);
      ratings.engines[i].points += ratings.points[i][j];
    }
  }

  const std::vector<bool> everyone(k, true);
  const std::vector<bool> group =
      reach(k, anchor.engine, everyone, [&](size_t i, size_t j) { return n[i][j] > 0; });
  const std::vector<bool> forward =
      reach(k, anchor.engine, group, [&](size_t i, size_t j) { return s[i][j] > 0; });
  const std::vector<bool> backward =
      reach(k, anchor.engine, group, [&](size_t i, size_t j) { return s[j][i] > 0; });
  for (size_t i = 0; i < k; ++i) {
    if (group[i] && (!forward[i] || !backward[i])) ratings.virtual_draws = true;
  }
  if (ratings.virtual_draws) {
    for (size_t i = 0; i < k; ++i) {
      for (size_t j = 0; j < k; ++j) {
        if (i == j || n[i][j] <= 0) continue;
        n[i][j] += 1;
        s[i][j] += 0.5;
      }
    }
  }

  std::vector<size_t> free;
  for (size_t i = 0; i < k; ++i) {
    if (group[i] && i != anchor.engine) free.push_back(i);
  }
  std::vector<double> r(k, anchor.elo);
  fit(n, s, anchor.engine, free, &r);

  // The covariance: the inverse of c^2 L at the fit.
  const size_t m = free.size();
  Matrix lap(m, std::vector<double>(m, 0));
  for (size_t a = 0; a < m; ++a) {
    for (size_t j = 0; j < k; ++j) {
      const size_t i = free[a];
      if (j == i || !group[j] || n[i][j] <= 0) continue;
      const double p = 1 / (1 + std::exp(-kC * (r[i] - r[j])));
      const double w = n[i][j] * p * (1 - p) * kC * kC;
      lap[a][a] += w;
      const auto other = std::find(free.begin(), free.end(), j);
      if (other != free.end()) lap[a][static_cast<size_t>(other - free.begin())] -= w;
    }
  }
  const bool factored = choleskyFactor(&lap);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (size_t i = 0; i < k; ++i) {
    EngineRating& e = ratings.engines[i];
    e.rated = group[i];
    e.rating = e.low = e.high = group[i] ? r[i] : nan;
  }
  for (size_t a = 0; a < m; ++a) {
    std::vector<double> unit(m, 0);
    unit[a] = 1;
    const double variance = factored ? choleskySolve(lap, unit)[a] : nan;
    const double half = variance >= 0 ? kZ95 * std::sqrt(variance)
                                      : std::numeric_limits<double>::infinity();
    EngineRating& e = ratings.engines[free[a]];
    e.low = e.rating - half;
    e.high = e.rating + half;
  }
  return ratings;
}

}  // namespace botwire::match::stats
