#include "botwire/match/stats/sprt.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"

namespace botwire::match::stats {
namespace {

// The expected LLRs were found apart from the code: the log-likelihood of
// the counts (empty classes as 1e-3) maximised directly over the
// distributions of the hypothesis' mean (golden-section search over the
// free probabilities), the maximum under E1 less the one under E0.
// Bounds at alpha = beta = 0.05: log(0.05 / 0.95) = -2.944439.
constexpr double kBound = 2.9444389791664403;

struct GamesCase {
  const char* name;
  GameCounts games;
  double elo0, elo1;
  double llr;
  SprtState state;
};

TEST(SprtTest, TrinomialTable) {
  const GamesCase cases[] = {
      {"balanced", {30, 40, 30}, 0, 10, -0.0690129, SprtState::kContinue},
      {"lopsided, not yet", {60, 20, 20}, 0, 10, 1.3898222, SprtState::kContinue},
      {"lopsided, H1", {60, 20, 20}, 0, 50, 5.9556394, SprtState::kH1},
      {"weaker", {20, 20, 60}, 0, 10, -1.4881858, SprtState::kContinue},
      // Zero variance: finite through the regularised empty classes.
      {"all draws", {0, 10, 0}, 0, 5, -0.1396820, SprtState::kContinue},
      {"nothing yet", {0, 0, 0}, 0, 5, 0, SprtState::kContinue},
  };
  for (const GamesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SprtResult result = SprtOfGames({c.elo0, c.elo1, 0.05, 0.05}, c.games);
    EXPECT_NEAR(result.llr, c.llr, 1e-5);
    EXPECT_EQ(result.state, c.state);
    EXPECT_NEAR(result.lower, -kBound, 1e-12);
    EXPECT_NEAR(result.upper, kBound, 1e-12);
    EXPECT_FALSE(result.pentanomial);
    EXPECT_EQ(result.samples, c.games.games());
  }
}

struct PairsCase {
  const char* name;
  PairCounts pairs;
  double elo0, elo1;
  double llr;
  SprtState state;
};

TEST(SprtTest, PentanomialTable) {
  const PairsCase cases[] = {
      {"continue", {{2, 5, 10, 8, 5}}, 0, 10, 0.3444933, SprtState::kContinue},
      {"H1", {{2, 8, 20, 40, 30}}, 0, 20, 5.0321567, SprtState::kH1},
      {"close to H0", {{20, 40, 30, 8, 2}}, 0, 10, -2.6018684, SprtState::kContinue},
      {"H0", {{30, 60, 45, 12, 3}}, 0, 10, -3.9028025, SprtState::kH0},
      {"every pair split", {{0, 0, 6, 0, 0}}, 0, 5, -0.0819601, SprtState::kContinue},
  };
  for (const PairsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SprtResult result = SprtOfPairs({c.elo0, c.elo1, 0.05, 0.05}, c.pairs);
    EXPECT_NEAR(result.llr, c.llr, 1e-5);
    EXPECT_EQ(result.state, c.state);
    EXPECT_TRUE(result.pentanomial);
    EXPECT_EQ(result.samples, c.pairs.pairs());
  }
}

TEST(SprtTest, BoundsFollowAlphaAndBeta) {
  // log(0.1 / 0.99) and log(0.9 / 0.01).
  const SprtResult result = SprtOfGames({0, 5, 0.01, 0.1}, {1, 0, 0});
  EXPECT_NEAR(result.lower, -2.292535, 1e-6);
  EXPECT_NEAR(result.upper, 4.499810, 1e-6);
}

TEST(SprtTest, ParseAcceptsAndWritesBack) {
  SprtSettings settings;
  ASSERT_TRUE(ParseSprt("elo0=0,elo1=5", &settings).ok());
  EXPECT_EQ(settings.elo0, 0);
  EXPECT_EQ(settings.elo1, 5);
  EXPECT_EQ(settings.alpha, 0.05);
  EXPECT_EQ(settings.beta, 0.05);
  EXPECT_EQ(SprtSettingsText(settings), "elo0=0,elo1=5,alpha=0.05,beta=0.05");

  ASSERT_TRUE(ParseSprt("beta=0.1,alpha=0.01,elo1=2.5,elo0=-1.5", &settings).ok());
  EXPECT_EQ(SprtSettingsText(settings), "elo0=-1.5,elo1=2.5,alpha=0.01,beta=0.1");
}

TEST(SprtTest, ParseRefusals) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "-sprt \"\": \"\" is not KEY=VALUE"},
      {"elo0=0,elo1=5,", "-sprt \"elo0=0,elo1=5,\": \"\" is not KEY=VALUE"},
      {"elo0=0,elo1", "-sprt \"elo0=0,elo1\": \"elo1\" is not KEY=VALUE"},
      {"elo0=0,elo1=5,gamma=1",
       "-sprt \"elo0=0,elo1=5,gamma=1\": unknown key \"gamma\" (elo0, elo1, alpha, beta)"},
      {"elo0=0,elo0=1,elo1=5", "-sprt \"elo0=0,elo0=1,elo1=5\": elo0 given twice"},
      {"elo0=0,elo1= 5", "-sprt \"elo0=0,elo1= 5\": elo1 \" 5\" is not a number"},
      {"elo0=0,elo1=inf", "-sprt \"elo0=0,elo1=inf\": elo1 \"inf\" is not a number"},
      {"elo1=5", "-sprt \"elo1=5\": elo0 is missing"},
      {"elo0=0,alpha=0.1", "-sprt \"elo0=0,alpha=0.1\": elo1 is missing"},
      {"elo0=0,elo1=2000", "-sprt \"elo0=0,elo1=2000\": elo1 must lie within [-1000, 1000]"},
      {"elo0=5,elo1=5", "-sprt \"elo0=5,elo1=5\": elo0 must be below elo1"},
      {"elo0=0,elo1=5,alpha=0", "-sprt \"elo0=0,elo1=5,alpha=0\": alpha must lie strictly "
                                "between 0 and 1"},
      {"elo0=0,elo1=5,beta=1", "-sprt \"elo0=0,elo1=5,beta=1\": beta must lie strictly "
                               "between 0 and 1"},
      {"elo0=0,elo1=5,alpha=0.5,beta=0.5",
       "-sprt \"elo0=0,elo1=5,alpha=0.5,beta=0.5\": alpha + beta must be below 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SprtSettings settings{1, 2, 0.3, 0.4};
    const botwire::Error error = ParseSprt(c.text, &settings);
    EXPECT_FALSE(error.ok());
    EXPECT_EQ(error.text(), c.error);
    EXPECT_EQ(settings.elo0, 1);  // unchanged
    EXPECT_EQ(settings.beta, 0.4);
  }
}

}  // namespace
}  // namespace botwire::match::stats
