// The generalized sequential probability ratio test (GSPRT) of a match
// between two engines: is A at least E1 Elo stronger than B (H1), or at
// most E0 (H0)?
//
// The samples are the game pairs' pentanomial outcomes (A scored 0, 1/2, 1,
// 3/2 or 2 points in a pair) or, without pairs, the trinomial game
// outcomes (0, 1/2, 1). Class i has the score x_i as a fraction (k/4 of a
// pair, 0, 1/2, 1 of a game) and n_i samples. The hypotheses are logistic
// Elo differences, as expected scores s_j = 1 / (1 + 10^(-E_j/400)).
//
// The log-likelihood ratio is the generalized one (M. Van den Bergh's
// notes on the GSPRT for engine testing, 2020): under each hypothesis the
// distribution is the maximum-likelihood estimate among those with mean
// s_j,
//   p_i(s_j) = f_i / (1 + theta_j (x_i - s_j)),
// where f_i = n_i / N are the observed frequencies and theta_j is the root
// of sum_i f_i (x_i - s_j) / (1 + theta_j (x_i - s_j)) = 0 (the Lagrange
// condition; the left side falls strictly in theta_j, so the root is
// unique), and
//   LLR = sum_i n_i log(p_i(s_1) / p_i(s_0)).
// Before that the counts are regularised as the published implementations
// do: every empty class gets 1e-3 samples, so that a sample of zero
// variance (all draws, all wins) still gives a finite LLR. No samples at
// all give LLR 0.
//
// Bounds (A. Wald, "Sequential Analysis", 1947): lower log(beta/(1-alpha)),
// upper log((1-beta)/alpha). LLR <= lower accepts H0, LLR >= upper accepts
// H1, anything between continues.
//
// Pure functions on plain values; any thread.
#ifndef BOTWIRE_MATCH_STATS_SPRT_H_
#define BOTWIRE_MATCH_STATS_SPRT_H_

#include <string>
#include <string_view>

#include "base/error.h"
#include "botwire/match/stats/stats.h"

namespace botwire::match::stats {

struct SprtSettings {
  double elo0 = 0;      // H0: A is at most this much stronger
  double elo1 = 0;      // H1: A is at least this much stronger; elo0 < elo1
  double alpha = 0.05;  // the chance of accepting H1 when H0 holds
  double beta = 0.05;   // the chance of accepting H0 when H1 holds
};

// Reads "elo0=E0,elo1=E1,alpha=A,beta=B" (keys in any order, each once;
// alpha and beta may be left out and are then 0.05). Elo values are
// decimal numbers within [-1000, 1000] with elo0 < elo1; alpha and beta lie
// strictly between 0 and 1 with alpha + beta < 1 (else the bounds would
// not lie on either side of 0). On failure *settings is unchanged and the
// error's text is one of
//   -sprt "TEXT": "PART" is not KEY=VALUE
//   -sprt "TEXT": unknown key "KEY" (elo0, elo1, alpha, beta)
//   -sprt "TEXT": KEY given twice
//   -sprt "TEXT": KEY "VALUE" is not a number
//   -sprt "TEXT": elo0 is missing          (or elo1)
//   -sprt "TEXT": KEY must lie within [-1000, 1000]
//   -sprt "TEXT": elo0 must be below elo1
//   -sprt "TEXT": KEY must lie strictly between 0 and 1
//   -sprt "TEXT": alpha + beta must be below 1
// with TEXT, PART, KEY and VALUE quoted as textutil::Quote does (the quotes
// shown above are Quote's own).
botwire::Error ParseSprt(std::string_view text, SprtSettings* settings);

// The settings written back in the parser's form, numbers in their
// shortest exact form: "elo0=0,elo1=5,alpha=0.05,beta=0.05".
std::string SprtSettingsText(const SprtSettings& settings);

enum class SprtState { kContinue, kH0, kH1 };
// "continue", "H0", "H1".
std::string_view SprtStateText(SprtState state);

struct SprtResult {
  double llr = 0;
  double lower = 0;  // log(beta / (1 - alpha))
  double upper = 0;  // log((1 - beta) / alpha)
  SprtState state = SprtState::kContinue;
  bool pentanomial = false;  // the samples were pairs
  int64_t samples = 0;       // pairs or games behind the LLR (not regularised)
};

// The test on pairs. `settings` are expected within ParseSprt's limits;
// outside them (an Elo so large that its score rounds to 1, alpha 0) the
// LLR or a bound may be infinite or NaN, and a NaN LLR never decides.
SprtResult SprtOfPairs(const SprtSettings& settings, const PairCounts& pairs);
// The test on single games (no pairs in the match).
SprtResult SprtOfGames(const SprtSettings& settings, const GameCounts& games);

}  // namespace botwire::match::stats

#endif  // BOTWIRE_MATCH_STATS_SPRT_H_
