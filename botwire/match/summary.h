// The end-of-match table: the games added up per engine.
//
// An engine is one of the match's two (EngineSide::engine, 1 or 2) with its
// command line, so that the shards of one match add up and two matches of
// different engines stay apart. Its row shows games, wins, draws, the win
// rate (a draw counts half) over the games that have a result, with the
// standard error sqrt(p(1-p)/n), wins as Black and as White, the mean game
// length in moves, the mean wall time of its genmoves and beside it their
// mean CPU time (of its process and the children it waited for), the
// largest wall time of a genmove, and its
// errors: the games it lost because it answered with an error or its
// process ended. Void and unknown (?) games count as games, not in the win
// rate. Under the table, a note for each engine whose moves used more CPU
// time than wall time (more than 1.1 times, and over 0.1 s in all): it ran
// threads or processes side by side, so the engines did not get the same
// resources.
//
//   12 games: 7 won by Black, 4 by White, 1 drawn, 0 void, 0 unknown
//   engine      games  wins  draws  win rate       ...  length  move mean  move cpu  move max  errors
//   1 demo 1.0  12     6     1      54.2% ± 14.4%  ...  81.5    0.012s     0.011s    0.034s    0
//   2 other 2   12     5     1      45.8% ± 14.4%  ...  81.5    0.020s     0.078s    0.051s    1
//   note: 2 other 2 used more CPU than wall time in its moves (3.90 times): it ran threads or processes at once
//
// Pure; any thread.
#ifndef BOTWIRE_MATCH_SUMMARY_H_
#define BOTWIRE_MATCH_SUMMARY_H_

#include <string>
#include <vector>

#include "botwire/match/outcome.h"

namespace botwire::match {

// The table for `games` (each game once, as LatestGames gives them), every
// line ending in "\n". Rows in order of engine number, then command line.
std::string SummaryTable(const std::vector<GameOutcome>& games);

// How engine `side` is called in tables and progress lines: its number and
// its EngineName ("1 demo 1.0").
std::string EngineLabel(const EngineSide& side);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_SUMMARY_H_
