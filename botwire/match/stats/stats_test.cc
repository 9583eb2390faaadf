#include "botwire/match/stats/stats.h"

#include <cmath>
#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace botwire::match::stats {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Expected values worked out from the formulas in stats.h with a pocket
// calculator's precision (scores, Elo via -400 log10(1/s - 1), erf).
struct TrinomialCase {
  const char* name;
  GameCounts counts;
  double score, elo, low, high, los;
  const char* text;
};

TEST(StatsTest, TrinomialTable) {
  const TrinomialCase cases[] = {
      // s = 0.7, var = (60 x 0.09 + 20 x 0.04 + 20 x 0.49) / 100 = 0.16, se = 0.04,
      // interval E(0.6216) .. E(0.7784); LOS = 1/2 [1 + erf(40 / sqrt(160))].
      {"lopsided", {60, 20, 20}, 0.7, 147.1907, 86.2250, 218.2518, 0.9999961, "+147.2 [+86.2, +218.3]"},
      // s = 0.5, var = 0.15, se = 0.03873.
      {"balanced", {30, 40, 30}, 0.5, 0, -53.1580, 53.1580, 0.5, "+0.0 [-53.2, +53.2]"},
      // s = 5/6: s + z se passes 1, the upper end is unbounded.
      {"upper end open", {10, 0, 2}, 0.833333, 279.5880, 86.8703, kInf, 0.9895393,
       "+279.6 [+86.9, +inf]"},
  };
  for (const TrinomialCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PairingStats stats = PairingStatistics(c.counts);
    EXPECT_EQ(stats.games, c.counts.games());
    EXPECT_FALSE(stats.pentanomial);
    EXPECT_FALSE(stats.wilson);
    EXPECT_NEAR(stats.score, c.score, 1e-6);
    EXPECT_NEAR(stats.elo, c.elo, 1e-3);
    EXPECT_NEAR(stats.elo_low, c.low, 1e-3);
    if (std::isinf(c.high)) {
      EXPECT_EQ(stats.elo_high, c.high);
    } else {
      EXPECT_NEAR(stats.elo_high, c.high, 1e-3);
    }
    EXPECT_NEAR(stats.los, c.los, 1e-7);
    EXPECT_EQ(EloEstimateText(stats), c.text);
  }
}

TEST(StatsTest, PentanomialVarianceFromPairs) {
  // 30 pairs: 2 lost both, 5 half a point, 10 one point, 8 one and a half,
  // 5 both won; the 60 games are 24 wins, 21 draws, 15 losses (s = 0.575).
  // Pair scores' mean 0.575, variance 0.0797917; se = sqrt(2 x 0.0797917 / 60).
  const GameCounts games = {24, 21, 15};
  PairCounts pairs;
  pairs.n = {2, 5, 10, 8, 5};
  const PairingStats stats = PairingStatistics(games, pairs);
  EXPECT_TRUE(stats.pentanomial);
  EXPECT_EQ(stats.pairs, 30);
  EXPECT_NEAR(stats.score, 0.575, 1e-12);
  EXPECT_NEAR(stats.elo, 52.5116, 1e-3);
  EXPECT_NEAR(stats.elo_low, -18.1389, 1e-3);
  EXPECT_NEAR(stats.elo_high, 127.8243, 1e-3);
  // The LOS is the game formula: 1/2 [1 + erf(9 / sqrt(78))].
  EXPECT_NEAR(stats.los, 0.92523, 1e-5);

  // The same games without pairs: the trinomial variance, not the pairs'.
  const PairingStats plain = PairingStatistics(games, PairCounts{});
  EXPECT_FALSE(plain.pentanomial);
  EXPECT_NEAR(plain.elo, stats.elo, 1e-12);
  EXPECT_NE(std::round(plain.elo_low * 10), std::round(stats.elo_low * 10));
}

TEST(StatsTest, DegenerateSamples) {
  // All wins: Wilson's lower end 4 / (4 + z^2) = 0.51011, E = +7.03;
  // LOS = 1/2 [1 + erf(4 / sqrt(8))] = 97.72%.
  const PairingStats wins = PairingStatistics({4, 0, 0});
  EXPECT_EQ(wins.score, 1);
  EXPECT_EQ(wins.elo, kInf);
  EXPECT_TRUE(wins.wilson);
  EXPECT_NEAR(wins.elo_low, 7.0255, 1e-3);
  EXPECT_EQ(wins.elo_high, kInf);
  EXPECT_EQ(EloEstimateText(wins), "> +7.0");
  EXPECT_EQ(LosText(wins.los), "97.7%");

  const PairingStats losses = PairingStatistics({0, 0, 4});
  EXPECT_EQ(losses.elo, -kInf);
  EXPECT_EQ(EloEstimateText(losses), "< -7.0");
  EXPECT_EQ(LosText(losses.los), "2.3%");

  // All draws: Elo 0, Wilson's interval of s = 1/2 over 10 games
  // (0.5 +- 0.2553) / 1.3841 -> [0.2366, 0.7634], LOS 50% (W + L = 0).
  const PairingStats draws = PairingStatistics({0, 10, 0});
  EXPECT_EQ(draws.elo, 0);
  EXPECT_TRUE(draws.wilson);
  EXPECT_NEAR(draws.elo_low, -203.5016, 1e-3);
  EXPECT_NEAR(draws.elo_high, 203.5016, 1e-3);
  EXPECT_EQ(draws.los, 0.5);

  // Every pair split 1-1 (each engine won with the same colour): the games
  // vary, the pairs do not; Wilson over the 12 games.
  PairCounts split;
  split.n = {0, 0, 6, 0, 0};
  const PairingStats even = PairingStatistics({6, 0, 6}, split);
  EXPECT_TRUE(even.pentanomial);
  EXPECT_TRUE(even.wilson);
  EXPECT_EQ(even.elo, 0);
  EXPECT_NEAR(even.elo_high, -even.elo_low, 1e-9);
  EXPECT_GT(even.elo_high, 0);

  const PairingStats none = PairingStatistics({0, 0, 0});
  EXPECT_EQ(none.elo, 0);
  EXPECT_EQ(none.elo_low, -kInf);
  EXPECT_EQ(none.elo_high, kInf);
  EXPECT_EQ(none.los, 0.5);
  EXPECT_EQ(EloEstimateText(none), "-");
}

TEST(StatsTest, CountingGamesAndPairs) {
  GameCounts games;
  PairCounts pairs;
  // (win, loss), (draw, win), (loss, loss), (draw, draw); an unreadable one.
  const int played[][2] = {{2, 0}, {1, 2}, {0, 0}, {1, 1}, {3, 2}};
  for (const auto& pair : played) {
    games.Add(pair[0]);
    games.Add(pair[1]);
    pairs.Add(pair[0], pair[1]);
  }
  EXPECT_EQ(games.wins, 3);  // the 2 of the bad pair still counts
  EXPECT_EQ(games.draws, 3);
  EXPECT_EQ(games.losses, 3);
  EXPECT_EQ(pairs.n, (std::array<int64_t, 5>{1, 0, 2, 1, 0}));
}

TEST(StatsTest, HugeCountsStayDefined) {
  const int64_t big = std::numeric_limits<int64_t>::max();
  const GameCounts counts = {big, big, 0};
  EXPECT_EQ(counts.games(), big);
  const PairingStats stats = PairingStatistics(counts);
  EXPECT_TRUE(std::isfinite(stats.elo));
  EXPECT_GT(stats.elo, 0);
}

TEST(StatsTest, EloConversions) {
  EXPECT_NEAR(EloOfScore(0.75), 400 * std::log10(3.0), 1e-9);
  EXPECT_NEAR(ScoreOfElo(400 * std::log10(3.0)), 0.75, 1e-12);
  EXPECT_EQ(EloText(-0.01), "+0.0");
  EXPECT_EQ(EloText(-3.04), "-3.0");
  EXPECT_EQ(EloText(-kInf), "-inf");
}

}  // namespace
}  // namespace botwire::match::stats
