#include "botwire/match/stats/sprt.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "textutil/number.h"
#include "textutil/quote.h"

namespace botwire::match::stats {
namespace {

using textutil::Quote;

// What an empty outcome class counts as.
constexpr double kRegularisation = 1e-3;

constexpr double kEloLimit = 1000;

// theta of the maximum-likelihood distribution with mean `s` (see the
// header): the root of the strictly falling g(theta) on the interval where
// every 1 + theta d_i stays positive. Every f_i is positive (regularised),
// so g runs from +inf to -inf across that interval; bisection to the
// precision of a double.
double thetaFor(std::span<const double> f, std::span<const double> x, double s) {
  double d_min = 0, d_max = 0;
  for (const double xi : x) {
    d_min = std::min(d_min, xi - s);
    d_max = std::max(d_max, xi - s);
  }
  // s strictly inside [min x, max x]: d_min < 0 < d_max.
  double lo = -1 / d_max, hi = -1 / d_min;
  auto g = [&](double theta) {
    double sum = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      const double d = x[i] - s;
      sum += f[i] * d / (1 + theta * d);
    }
    return sum;
  };
  for (int i = 0; i < 200; ++i) {
    const double mid = lo + (hi - lo) / 2;
    if (mid <= lo || mid >= hi) break;
    if (g(mid) > 0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo + (hi - lo) / 2;
}

SprtResult run(const SprtSettings& settings, std::span<const int64_t> counts,
               std::span<const double> x) {
  SprtResult result;
  result.lower = std::log(settings.beta / (1 - settings.alpha));
  result.upper = std::log((1 - settings.beta) / settings.alpha);
  std::vector<double> n(counts.size());
  double total = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    n[i] = counts[i] > 0 ? static_cast<double>(counts[i]) : kRegularisation;
    total += n[i];
    if (counts[i] > 0 && __builtin_add_overflow(result.samples, counts[i], &result.samples)) {
      result.samples = INT64_MAX;
    }
  }
  if (result.samples == 0) return result;
  std::vector<double> f(n.size());
  for (size_t i = 0; i < n.size(); ++i) f[i] = n[i] / total;
  const double s0 = ScoreOfElo(settings.elo0), s1 = ScoreOfElo(settings.elo1);
  const double theta0 = thetaFor(f, x, s0), theta1 = thetaFor(f, x, s1);
  double llr = 0;
  for (size_t i = 0; i < n.size(); ++i) {
    // log p_i(s1) - log p_i(s0); the f_i cancel.
    llr += n[i] * (std::log1p(theta0 * (x[i] - s0)) - std::log1p(theta1 * (x[i] - s1)));
  }
  result.llr = llr;
  if (llr >= result.upper) {
    result.state = SprtState::kH1;
  } else if (llr <= result.lower) {
    result.state = SprtState::kH0;
  }
  return result;
}

std::string number(double value) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

}  // namespace

Error ParseSprt(std::string_view text, SprtSettings* settings) {
  const std::string head = "-sprt " + Quote(text) + ": ";
  const char* const keys[] = {"elo0", "elo1", "alpha", "beta"};
  std::optional<double> values[4];
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view part =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const size_t eq = part.find('=');
    if (eq == std::string_view::npos || eq == 0) {
      return Error::Failure(head + Quote(part) + " is not KEY=VALUE");
    }
    const std::string_view key = part.substr(0, eq), value = part.substr(eq + 1);
    size_t which = 0;
    while (which < 4 && key != keys[which]) ++which;
    if (which == 4) {
      return Error::Failure(head + "unknown key " + Quote(key) + " (elo0, elo1, alpha, beta)");
    }
    if (values[which]) return Error::Failure(head + std::string(key) + " given twice");
    double parsed = 0;
    if (textutil::ParseFloat64(value, &parsed) != textutil::NumberStatus::kOk ||
        !std::isfinite(parsed)) {
      return Error::Failure(head + std::string(key) + " " + Quote(value) + " is not a number");
    }
    values[which] = parsed;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  for (size_t i = 0; i < 2; ++i) {
    if (!values[i]) return Error::Failure(head + keys[i] + " is missing");
    if (std::fabs(*values[i]) > kEloLimit) {
      return Error::Failure(head + keys[i] + " must lie within [-1000, 1000]");
    }
  }
  if (!(*values[0] < *values[1])) return Error::Failure(head + "elo0 must be below elo1");
  for (size_t i = 2; i < 4; ++i) {
    if (!values[i]) values[i] = 0.05;
    if (!(*values[i] > 0 && *values[i] < 1)) {
      return Error::Failure(head + keys[i] + " must lie strictly between 0 and 1");
    }
  }
  if (!(*values[2] + *values[3] < 1)) return Error::Failure(head + "alpha + beta must be below 1");
  settings->elo0 = *values[0];
  settings->elo1 = *values[1];
  settings->alpha = *values[2];
  settings->beta = *values[3];
  return Error();
}

std::string SprtSettingsText(const SprtSettings& settings) {
  return "elo0=" + number(settings.elo0) + ",elo1=" + number(settings.elo1) +
         ",alpha=" + number(settings.alpha) + ",beta=" + number(settings.beta);
}

std::string_view SprtStateText(SprtState state) {
  switch (state) {
    case SprtState::kH0:
      return "H0";
    case SprtState::kH1:
      return "H1";
    case SprtState::kContinue:
      break;
  }
  return "continue";
}

SprtResult SprtOfPairs(const SprtSettings& settings, const PairCounts& pairs) {
  static constexpr double kScores[] = {0, 0.25, 0.5, 0.75, 1};
  SprtResult result = run(settings, pairs.n, kScores);
  result.pentanomial = true;
  return result;
}

SprtResult SprtOfGames(const SprtSettings& settings, const GameCounts& games) {
  static constexpr double kScores[] = {0, 0.5, 1};
  const int64_t counts[] = {games.losses, games.draws, games.wins};
  return run(settings, counts, kScores);
}

}  // namespace botwire::match::stats
