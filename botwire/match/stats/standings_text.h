// The statistics of a match or tournament as the terminal shows them,
// under the summary table (summary.h):
//
//   pairing         games  score        draws  Elo                     LOS     variance
//   1 A vs 2 B      20     13.5 (67.5%) 3      +127.0 [+10.2, +250.0]  98.1%   pentanomial, 10 pairs
//
// and for more than two engines the ratings and the crosstable:
//
//   rating  engine  games  points  interval
//   +0.0    1 A     40     27.0    anchor
//   -120.3  2 B     40     16.0    [-210.4, -30.2]
//
//   crosstable  1 A      2 B      3 C
//   1 A         -        12.5/20  14.5/20
//   ...
//   note: ratings include one virtual draw per pairing: ...
//
// (points of the row's engine against the column's, over their games), and,
// with a sequential test, one line:
//
//   SPRT elo0=0,elo1=5,alpha=0.05,beta=0.05: LLR 1.23 [-2.94, 2.94], 40 pairs: continue
//
// and once it has decided, where it did and the LLR then, and beside it
// the LLR over every sample counted (the games that were in play then
// among them):
//
//   SPRT elo0=0,elo1=5,alpha=0.05,beta=0.05: H1 accepted at pair 38, LLR 2.96
//   [-2.94, 2.94]; LLR 2.71 over all 40 pairs          (on one line)
//
// ("at game N" without pairs). Engine names are shown as ShownText makes
// them. Pure; any thread.
#ifndef BOTWIRE_MATCH_STATS_STANDINGS_TEXT_H_
#define BOTWIRE_MATCH_STATS_STANDINGS_TEXT_H_

#include <string>

#include "botwire/match/stats/standings.h"

namespace botwire::match::stats {

// Every line ends in "\n"; empty when no pairing has a game.
std::string StandingsText(const TournamentSummary& summary);

// The test's line as above, with its line feed.
std::string SprtLine(const SprtSummary& test);

}  // namespace botwire::match::stats

#endif  // BOTWIRE_MATCH_STATS_STANDINGS_TEXT_H_
