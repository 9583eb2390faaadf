// The check before the first game of a match: every engine and the
// referee is started once, asked "name", "version" and "list_commands",
// and given the match's set-up in full as a game would give it
// (SetupCommands, then the free handicap: "place_free_handicap N" to the
// engine that is Black in game 1 and "set_free_handicap" with its answer to
// the other and to the referee; with -alternate, once more the other way
// round after a "clear_board"; with -time, the time control to each
// player: time_settings, or kgs-time_settings when its list_commands names
// it; then each player's own commands, -engine-gtp). The players start
// with their own directory, environment and clock (PlayerSetupOf 1 and
// 2), as in a game. Each command has its deadline as in a game (player.h). The engines
// are ended before it returns, whatever happened.
//
// A match whose engines cannot all play its games stops here, before any
// game, instead of losing every game the same way.
#ifndef BOTWIRE_MATCH_PREFLIGHT_H_
#define BOTWIRE_MATCH_PREFLIGHT_H_

#include <array>
#include <map>
#include <string>

#include "base/error.h"
#include "botwire/gtpsession.h"
#include "botwire/supervise/live_engines.h"
#include "botwire/match/game/time_control.h"
#include "botwire/match/options.h"
#include "botwire/match/plan.h"

namespace botwire::match {

// Runs the check with engines added to `live` while they run. Ok when every
// command was answered well, or when the match is stopping (the caller
// sees Stopping()). Otherwise the first failure, naming the engine (its
// command line), the command and the answer, then the last lines of the
// engine's standard error when it wrote any:
//   cannot start engine "CMD": TEXT           (as Player::Start)
//   engine "CMD" refused "boardsize 9": "unacceptable size"
//   engine "CMD" ended at "name": exit status 1
//   engine "CMD" failed at "version": timeout after 60s
//   engine "CMD" answered "place_free_handicap 4" with "D4": 1 stones, want 2 to 4
//   ...
//   last lines of its standard error:
//     LINE
// ("referee" instead of "engine" for the referee; texts from the engine
// quoted with their control characters escaped). Caller's flow.
//
// What the check learns that the games use: how each player hears its
// clock (game::TimeFormOf its list_commands), by command line, into
// *time_forms (when not null; what it holds already is kept).
//
// With -time, a player that lists neither time_settings nor
// kgs-time_settings still plays: its clock is kept and charged as the
// other's, it is just not told it. The check then writes one line on
// standard error, once for each command line *time_forms did not hold yet:
//   botwire-match: engine N (NAME) does not list time_settings: the match
//   keeps its clock, it will not hear its time
// (one line)
// N and NAME from `players` (Black's engine, then White's: the number and
// the tournament's name), NAME its answer to "name" when the tournament
// gives none, or its command line when that is empty too (control
// characters shown as "?").
botwire::Error CheckEngines(const MatchOptions& options, const SessionOptions& session,
                            supervise::LiveEngines* live,
                            std::map<std::string, game::TimeForm>* time_forms = nullptr,
                            const std::array<PlanEngine, 2>& players = {PlanEngine{1, "", ""},
                                                                        PlanEngine{2, "", ""}});

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_PREFLIGHT_H_
