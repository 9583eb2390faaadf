// What one engine of a match is given of its own, beside the settings all
// its games share: its clock (time odds), commands after the set-up, its
// working directory, environment and the name it is shown by. The command
// line fills it per engine (options.h: -engine-time, -engine-gtp,
// -engine-dir, -engine-env, -engine-name); each game hands the players'
// to them (game.h). A plain value; any thread.
#ifndef BOTWIRE_MATCH_GAME_PLAYER_SETUP_H_
#define BOTWIRE_MATCH_GAME_PLAYER_SETUP_H_

#include <optional>
#include <string>
#include <vector>

#include "botwire/match/game/time_control.h"

namespace botwire::match::game {

struct PlayerSetup {
  // Its clock instead of the match's (GameTiming::time); nullopt: the
  // match's. A clock of kNone is none at all, whatever the match has.
  std::optional<TimeControl> time;
  // GTP commands sent after the game's set-up, in order, each one line.
  std::vector<std::string> gtp;
  // Its working directory; empty: the match's.
  std::string dir;
  // "VAR=VALUE" entries set in its environment on top of the match's, each
  // VAR once.
  std::vector<std::string> env;
  // Shown and recorded instead of its answer to "name"; empty: its answer.
  std::string name;

  bool operator==(const PlayerSetup&) const = default;
};

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_PLAYER_SETUP_H_
