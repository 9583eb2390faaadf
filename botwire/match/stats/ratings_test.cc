#include "botwire/match/stats/ratings.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace botwire::match::stats {
namespace {

// Scores that fit the model exactly, so the maximum-likelihood ratings are
// the differences they imply: 75% is 400 log10(3) = 190.8485 Elo, 90% is
// 400 log10(9) = 2 x 190.8485. The intervals come from the 2x2 information
// matrix of B and C worked out by hand (weights n p (1-p): 18.75, 18.75, 9;
// determinant 689.0625): B +- 68.3274, C +- 79.4289.
std::vector<TournamentPairing> ThreeEngines() {
  return {
      {0, 1, {70, 10, 20}},  // A 75 of 100 against B
      {1, 2, {75, 0, 25}},   // B 75 of 100 against C
      {2, 0, {5, 10, 85}},   // C 10 of 100 against A
  };
}

TEST(RatingsTest, ExactFitWithIntervals) {
  const Ratings r = FitRatings(3, ThreeEngines());
  ASSERT_EQ(r.engines.size(), 3u);
  EXPECT_FALSE(r.virtual_draws);
  EXPECT_NEAR(r.engines[0].rating, 0, 1e-9);
  EXPECT_NEAR(r.engines[1].rating, -190.8485, 1e-4);
  EXPECT_NEAR(r.engines[2].rating, -381.6970, 1e-4);
  EXPECT_EQ(r.engines[0].low, 0);  // the anchor is the reference
  EXPECT_EQ(r.engines[0].high, 0);
  EXPECT_NEAR(r.engines[1].high - r.engines[1].rating, 68.3274, 1e-3);
  EXPECT_NEAR(r.engines[2].rating - r.engines[2].low, 79.4289, 1e-3);
  // The crosstable and the totals.
  EXPECT_EQ(r.points[0][1], 75);
  EXPECT_EQ(r.points[1][0], 25);
  EXPECT_EQ(r.points[0][2], 90);
  EXPECT_EQ(r.games[2][0], 100);
  EXPECT_EQ(r.engines[0].games, 200);
  EXPECT_EQ(r.engines[0].points, 165);
  EXPECT_EQ(r.engines[2].points, 35);
}

TEST(RatingsTest, AgreesWithAnIndependentFit) {
  // Four engines, 25 games per pairing, no exact fit. Expected: Hunter's
  // MM iteration for Bradley-Terry (a different algorithm) run to
  // convergence, and the intervals from a finite-difference Hessian of the
  // log-likelihood, both worked out apart from this code.
  const std::vector<TournamentPairing> pairings = {
      {0, 1, {12, 5, 8}}, {0, 2, {15, 3, 2}}, {0, 3, {9, 6, 10}},
      {1, 2, {10, 4, 6}}, {1, 3, {7, 2, 16}}, {2, 3, {3, 5, 17}},
  };
  const Ratings r = FitRatings(4, pairings);
  EXPECT_FALSE(r.virtual_draws);
  const double rating[] = {0, -97.6232, -205.9080, 20.6109};
  const double half[] = {0, 103.8688, 115.8223, 102.6287};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(r.engines[i].rating, rating[i], 1e-3);
    EXPECT_NEAR(r.engines[i].high - r.engines[i].rating, half[i], 1e-2);
    EXPECT_NEAR(r.engines[i].rating - r.engines[i].low, half[i], 1e-2);
  }
}

TEST(RatingsTest, AnchorShiftsEveryRating) {
  const std::vector<std::string> names = {"a", "b=x", "c"};
  RatingAnchor anchor;
  ASSERT_TRUE(ParseAnchor("b=x=1500", names, &anchor).ok());
  EXPECT_EQ(anchor.engine, 1u);
  const Ratings r = FitRatings(3, ThreeEngines(), anchor);
  EXPECT_NEAR(r.engines[0].rating, 1690.8485, 1e-4);
  EXPECT_EQ(r.engines[1].rating, 1500);
  EXPECT_NEAR(r.engines[2].rating, 1309.1515, 1e-4);
}

TEST(RatingsTest, VirtualDrawsKeepItFinite) {
  // A won all 3 games: with one virtual draw it scores 3.5 of 4,
  // 400 log10(7) = 338.0392 Elo, interval +- 1.96 / (c sqrt(4 x 0.875 x 0.125)).
  const std::vector<TournamentPairing> unbeaten = {{0, 1, {3, 0, 0}}};
  const Ratings r = FitRatings(2, unbeaten);
  EXPECT_TRUE(r.virtual_draws);
  EXPECT_NEAR(r.engines[1].rating, -338.0392, 1e-4);
  EXPECT_NEAR(r.engines[1].high - r.engines[1].rating, 514.7583, 1e-3);
  EXPECT_EQ(r.points[0][1], 3);  // the table keeps the real games
  EXPECT_EQ(r.engines[1].games, 3);

  // One-sided pairings that still form a cycle (A beats B, B beats C, C
  // beats A) are finite without help: all equal.
  const std::vector<TournamentPairing> cycle = {
      {0, 1, {2, 0, 0}}, {1, 2, {2, 0, 0}}, {2, 0, {2, 0, 0}}};
  const Ratings c = FitRatings(3, cycle);
  EXPECT_FALSE(c.virtual_draws);
  EXPECT_NEAR(c.engines[1].rating, 0, 1e-6);
  EXPECT_NEAR(c.engines[2].rating, 0, 1e-6);

  // A winless engine among others that trade games.
  const std::vector<TournamentPairing> winless = {
      {0, 1, {3, 0, 3}}, {0, 2, {4, 0, 0}}, {1, 2, {0, 0, 0}}};
  const Ratings w = FitRatings(3, winless);
  EXPECT_TRUE(w.virtual_draws);
  EXPECT_TRUE(std::isfinite(w.engines[2].rating));
  EXPECT_LT(w.engines[2].rating, w.engines[1].rating);
}

TEST(RatingsTest, EnginesNoGameJoinsToTheAnchorAreUnrated) {
  const std::vector<TournamentPairing> apart = {{0, 1, {5, 0, 5}}, {2, 3, {6, 0, 4}}};
  const Ratings r = FitRatings(4, apart);
  EXPECT_TRUE(r.engines[1].rated);
  EXPECT_NEAR(r.engines[1].rating, 0, 1e-9);
  EXPECT_FALSE(r.engines[2].rated);
  EXPECT_TRUE(std::isnan(r.engines[3].rating));
  EXPECT_EQ(r.engines[3].games, 10);

  // Nothing played, bad indexes: nothing breaks.
  const std::vector<TournamentPairing> odd = {{0, 0, {1, 0, 0}}, {0, 7, {1, 0, 0}}};
  const Ratings none = FitRatings(2, odd, {9, 100});
  EXPECT_EQ(none.anchor.engine, 0u);
  EXPECT_EQ(none.engines[0].rating, 100);
  EXPECT_FALSE(none.engines[1].rated);
  EXPECT_TRUE(FitRatings(0, odd).engines.empty());
}

TEST(RatingsTest, ParseAnchorRefusals) {
  const std::vector<std::string> names = {"one", "two"};
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"one", "-anchor \"one\" is not NAME=ELO"},
      {"=5", "-anchor \"=5\" is not NAME=ELO"},
      {"three=5", "-anchor \"three=5\": no engine is named \"three\""},
      {"two=x", "-anchor \"two=x\": \"x\" is not a number within [-100000, 100000]"},
      {"two=1e9", "-anchor \"two=1e9\": \"1e9\" is not a number within [-100000, 100000]"},
      {"two=nan", "-anchor \"two=nan\": \"nan\" is not a number within [-100000, 100000]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RatingAnchor anchor{1, 7};
    const botwire::Error error = ParseAnchor(c.text, names, &anchor);
    EXPECT_EQ(error.text(), c.error);
    EXPECT_EQ(anchor.elo, 7);
  }
}

}  // namespace
}  // namespace botwire::match::stats
