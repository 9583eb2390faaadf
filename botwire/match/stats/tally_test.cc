#include "botwire/match/stats/tally.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "botwire/match/stats/standings_text.h"
#include "gtest/gtest.h"

namespace botwire::match::stats {
namespace {

// Games of pairs: a pair with a Void game, or one whose second game has
// not ended, leaves the pentanomial counts; its other game still counts
// in the score.
TEST(PairingTallyTest, PairsWithAVoidGameLeaveThePentanomial) {
  PairingTally tally(true);
  // Engine 1 is Black in the odd games, White in the even ones.
  tally.Add(1, 1, 2, results::Verdict::kBlack);  // 1 wins
  tally.Add(2, 2, 1, results::Verdict::kWhite);  // 1 wins: pair 1 gives 1 two points
  tally.Add(4, 2, 1, results::Verdict::kVoid);   // pair 2: Void, in any order
  tally.Add(3, 1, 2, results::Verdict::kBlack);  //   1 wins, counted in the score only
  tally.Add(5, 1, 2, results::Verdict::kDraw);   // pair 3: a draw and a loss, half a point
  tally.Add(6, 2, 1, results::Verdict::kBlack);
  tally.Add(7, 1, 2, results::Verdict::kWhite);  // pair 4: its second game never ended
  const std::vector<PairingRecord> records = tally.Records();
  ASSERT_EQ(records.size(), 1u);
  const PairingRecord& r = records[0];
  EXPECT_EQ(r.games.wins, 3);
  EXPECT_EQ(r.games.draws, 1);
  EXPECT_EQ(r.games.losses, 2);
  EXPECT_EQ(r.pairs.n, (std::array<int64_t, 5>{0, 1, 0, 0, 1}));
  EXPECT_TRUE(r.paired);
}

// The first pairing's complete pairs are the test's samples; the test
// there is the published one on those counts.
TEST(PairingTallyTest, SamplesOfTheTestAreCompletePairsOfEngines1And2) {
  PairingTally tally(true);
  const SprtSettings test{0, 100, 0.05, 0.05};
  tally.TrackSprt(test);
  EXPECT_FALSE(tally.Add(1, 1, 2, results::Verdict::kBlack));
  EXPECT_TRUE(tally.Add(2, 2, 1, results::Verdict::kBlack));   // pair 1: 1-1
  EXPECT_FALSE(tally.Add(3, 1, 3, results::Verdict::kBlack));  // another pairing
  EXPECT_FALSE(tally.Add(4, 3, 1, results::Verdict::kBlack));
  EXPECT_EQ(tally.Sprt(test).samples, 1);
  EXPECT_EQ(tally.llr_chart().added(), 1u);
  PairCounts one_split;
  one_split.n[2] = 1;
  EXPECT_EQ(tally.Sprt(test).llr, SprtOfPairs(test, one_split).llr);

  PairingTally singles(false);
  EXPECT_TRUE(singles.Add(1, 2, 1, results::Verdict::kWhite));
  EXPECT_FALSE(singles.Add(2, 2, 1, results::Verdict::kVoid));
  EXPECT_EQ(singles.Sprt(test).samples, 1);
}

// The test keeps its first decision: the games that were in play when it
// came are counted after it and may take the LLR back inside the bounds,
// never the state back to "continue". Black wins every game and the
// engines alternate colours; each even game (a loss of engine 1) is
// counted before the odd one that was in play beside it.
TEST(PairingTallyTest, TheTestsDecisionStandsWhateverTheGamesInPlayDo) {
  const SprtSettings test{0, 50, 0.05, 0.05};
  PairingTally tally(false);
  tally.TrackSprt(test);
  const auto black_wins = [&tally](int64_t game) {
    const bool one_black = game % 2 == 1;
    tally.Add(game, one_black ? 1 : 2, one_black ? 2 : 1, results::Verdict::kBlack);
  };
  int64_t game = 0;
  while (!tally.decision() && game < 10000) {
    game += 2;
    black_wins(game);
    if (!tally.decision()) black_wins(game - 1);
  }
  ASSERT_TRUE(tally.decision());
  const SprtDecision decided = *tally.decision();
  EXPECT_EQ(decided.state, SprtState::kH0);
  EXPECT_EQ(decided.at, game);
  EXPECT_FALSE(decided.pairs);
  EXPECT_LE(decided.llr, tally.Sprt(test).lower);
  EXPECT_EQ(decided.llr, tally.Sprt(test).llr);

  black_wins(game - 1);  // the game in play: engine 1 wins it
  const SprtResult after = tally.Sprt(test);
  ASSERT_GT(after.llr, after.lower) << "the game in play does not take the LLR back inside";
  const TournamentSummary summary = tally.Summarise({"A", "B"}, {}, &test);
  ASSERT_TRUE(summary.sprt);
  EXPECT_EQ(summary.sprt->result.state, SprtState::kH0);
  EXPECT_EQ(summary.sprt->result.llr, after.llr);
  ASSERT_TRUE(summary.sprt->decision);
  EXPECT_EQ(summary.sprt->decision->at, game);
  char want[160];
  std::snprintf(want, sizeof want,
                "SPRT elo0=0,elo1=50,alpha=0.05,beta=0.05: H0 accepted at game %lld, LLR %.2f "
                "[-2.94, 2.94]; LLR %.2f over all %lld games\n",
                static_cast<long long>(game), decided.llr, after.llr,
                static_cast<long long>(game));
  EXPECT_EQ(SprtLine(*summary.sprt), want);

  // Games that decide nothing (a continued match's earlier games) move the
  // LLR only; a decision given stands over one reached later.
  PairingTally earlier(true);
  earlier.TrackSprt(test);
  earlier.SetDeciding(false);
  for (int64_t g = 1; g <= 200; ++g) {
    earlier.Add(g, g % 2 == 1 ? 2 : 1, g % 2 == 1 ? 1 : 2, results::Verdict::kBlack);
  }
  EXPECT_EQ(earlier.Sprt(test).state, SprtState::kH0);
  EXPECT_FALSE(earlier.decision());
  earlier.Decide(DecisionAt(SprtResult{-3, -2.94, 2.94, SprtState::kH0, true, 60}, 119, true));
  earlier.SetDeciding(true);
  earlier.Add(201, 2, 1, results::Verdict::kBlack);
  earlier.Add(202, 1, 2, results::Verdict::kBlack);
  ASSERT_TRUE(earlier.decision());
  EXPECT_EQ(earlier.decision()->at, 60);
  EXPECT_TRUE(earlier.decision()->pairs);
}

// Ratings of a tournament whose scores fit the logistic model exactly:
// 1 scores 3/4 against 2, 2 scores 3/4 against 3, so 1 should score 9/10
// against 3 (odds 3 x 3). The maximum-likelihood ratings are then exact:
// 0, -400 log10(3) = -190.85, -381.70.
TEST(PairingTallyTest, RatingsOfScoresThatFitTheModelExactly) {
  PairingTally tally(false);
  int64_t game = 0;
  auto play = [&](int64_t a, int64_t b, int wins, int losses) {
    for (int i = 0; i < wins; ++i) tally.Add(++game, a, b, results::Verdict::kBlack);
    for (int i = 0; i < losses; ++i) tally.Add(++game, a, b, results::Verdict::kWhite);
  };
  play(1, 2, 3, 1);
  play(2, 3, 3, 1);
  play(1, 3, 9, 1);
  const TournamentSummary s = tally.Summarise({"A", "B", "C"}, RatingAnchor{}, nullptr);
  ASSERT_EQ(s.ratings.engines.size(), 3u);
  const double step = 400 * std::log10(3.0);
  EXPECT_NEAR(s.ratings.engines[0].rating, 0, 1e-6);
  EXPECT_NEAR(s.ratings.engines[1].rating, -step, 1e-6);
  EXPECT_NEAR(s.ratings.engines[2].rating, -2 * step, 1e-6);
  EXPECT_FALSE(s.ratings.virtual_draws);
  // Each pairing's own difference: E(s) = -400 log10(1/s - 1).
  ASSERT_EQ(s.pairings.size(), 3u);
  EXPECT_NEAR(s.pairings[0].stats.elo, step, 1e-9);
  EXPECT_NEAR(s.pairings[1].stats.elo, 400 * std::log10(9.0), 1e-9);  // 1 vs 3, sorted second
}

// An unbeaten engine: its pairings show the Elo as beyond a bound, and
// the ratings, made finite by virtual draws, say so in the note.
TEST(PairingTallyTest, AnUnbeatenEngineIsShownBeyondABoundWithTheNote) {
  PairingTally tally(false);
  int64_t game = 0;
  for (int i = 0; i < 4; ++i) tally.Add(++game, 1, 2, results::Verdict::kBlack);
  for (int i = 0; i < 4; ++i) tally.Add(++game, 3, 1, results::Verdict::kWhite);
  tally.Add(++game, 2, 3, results::Verdict::kBlack);
  tally.Add(++game, 2, 3, results::Verdict::kWhite);
  const SprtSettings test{0, 5, 0.05, 0.05};
  const std::string text =
      StandingsText(tally.Summarise({"1 A", "2 B", "3 C"}, RatingAnchor{}, &test));
  // 4 wins and no loss: the Wilson interval's lower end, and the LOS of
  // 1/2 [1 + erf(4 / sqrt(8))] = 97.7%.
  const size_t row = text.find("\n1 A vs 2 B  4      4.0 (100.0%)  0      > +7.0 ");
  ASSERT_NE(row, std::string::npos) << text;
  EXPECT_EQ(text.substr(text.find("97.7%", row), 18), "97.7%  trinomial\n1") << text;
  EXPECT_NE(text.find("\nnote: " + std::string(kVirtualDrawNote) + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\ncrosstable  1 A    2 B    3 C\n1 A         -      4.0/4  4.0/4\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nSPRT elo0=0,elo1=5,alpha=0.05,beta=0.05: LLR "), std::string::npos)
      << text;
}

TEST(MatchShapeTest, PairedWhenOpeningsAlternate) {
  struct Case {
    const char* line;
    bool paired;
    bool sprt;
    bool sharded = false;
  };
  const Case cases[] = {
      {R"({"match":{"alternate":true,"openings":"dir"}})", true, false},
      {R"({"match":{"alternate":false,"openings":"dir"}})", false, false},
      {R"({"match":{"alternate":false,"openings":"dir","engine":["A=a","B=b"]}})", true, false},
      {R"({"match":{"alternate":true,"openings":""}})", false, false},
      {R"({"match":{"sprt":"elo0=0,elo1=5,alpha=0.05,beta=0.05"}})", false, true},
      {R"({"match":{"sprt":"elo0=9,elo1=5"}})", false, false},  // unreadable: no test
      {R"({"match":{"shard":"1/4"}})", false, false, true},
      {R"({"match":{"shard":"0/1"}})", false, false, false},
      {"not json", false, false},
  };
  for (const Case& c : cases) {
    const MatchShape shape = ShapeOfSettingsLine(c.line);
    EXPECT_EQ(shape.paired, c.paired) << c.line;
    EXPECT_EQ(shape.sprt.has_value(), c.sprt) << c.line;
    EXPECT_EQ(shape.sharded, c.sharded) << c.line;
  }
}

}  // namespace
}  // namespace botwire::match::stats
