// The end-of-match table: the games added up per engine.
//
// An engine is one of the match's two (EngineSide::engine, 1 or 2) with its
// command line, so that the shards of one match add up and two matches of
// different engines stay apart. Its row shows games, wins, draws, the win
// rate (a draw counts half) over the games that have a result, with its 95%
// Wilson score interval, wins as Black and as White, the mean game length
// in moves, the mean wall time of its genmoves and beside it their mean
// CPU time (of its process and the children it waited for), the largest
// wall time of a genmove, and its errors:
// the games it lost by a fault of its engine (IsEngineFault, outcome.h). Void and unknown (?) games count as games, not in the win rate;
// interrupted games are Void, as their lines say. Under the rows, a note
// for each engine whose moves used more CPU time than wall time (more than
// 1.1 times, and over 0.1 s in all): it ran threads or processes side by
// side, so the engines did not get the same resources. The last line counts the
// games whose set-up and moves are those of a game with a lower number
// (games without moves left out): engines that play the same game again
// and again show there.
//
//   12 games: 7 won by Black, 4 by White, 1 drawn, 0 void, 0 unknown
//   engine        games  wins  draws  win rate              as Black  ...  errors
//   1 demo 1.0    12     6     1      54.2% [28.4%, 78.0%]  4         ...  0
//   2 other 2     12     5     1      45.8% [22.0%, 71.6%]  3         ...  1
//   note: 2 other 2 used more CPU than wall time in its moves (3.90 times): it ran threads or processes at once
//   0 games repeated an earlier game move for move
//
// Engine names are shown as ShownText makes them (at most 64 characters, no
// control characters), and columns are as wide as their widest cell in
// terminal columns (DisplayWidth), so that names in Chinese or Japanese
// keep the columns straight.
//
// Pure; any thread.
#ifndef BOTWIRE_MATCH_RESULTS_SUMMARY_H_
#define BOTWIRE_MATCH_RESULTS_SUMMARY_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "botwire/match/results/kept_games.h"
#include "botwire/match/game/outcome.h"

namespace botwire::match::results {

// The table for `games`, each game once (as KeepLatest leaves them), every
// line ending in "\n". Rows in order of engine number, then command line.
std::string SummaryTable(const GameList& games);
// The same for some games of `list` (whose engines they name).
std::string SummaryTable(const GameList& list, std::span<const KeptGame> games);
// The same for games as LatestGames gives them.
std::string SummaryTable(const std::vector<game::GameOutcome>& games);

// The 95% Wilson score interval of `successes` (draws counted as halves) in
// `n` trials, each end in [0, 1]; n must be 1 or more.
struct Interval {
  double low = 0, high = 0;
};
Interval WilsonInterval(double successes, int64_t n);

}  // namespace botwire::match::results

#endif  // BOTWIRE_MATCH_RESULTS_SUMMARY_H_
