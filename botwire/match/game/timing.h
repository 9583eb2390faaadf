// How long the engines of a game may take: the deadline of each kind of
// command and each player's clock. The command line fills it (options.h)
// next to the game's rules (rules.h); each game gets a copy and hands it
// to its players (player.h), which enforce it. A plain value.
#ifndef BOTWIRE_MATCH_GAME_TIMING_H_
#define BOTWIRE_MATCH_GAME_TIMING_H_

#include <chrono>

#include "botwire/match/game/time_control.h"

namespace botwire::match::game {

struct GameTiming {
  std::chrono::milliseconds move_time{0};         // genmove's deadline; 0: none
  std::chrono::milliseconds command_time{30000};  // every other command's
  std::chrono::milliseconds start_time{60000};    // the first command after start
  TimeControl time;                               // each player's clock; kNone: no clock
  // How far a clock may run out before its player loses (GameClock).
  std::chrono::milliseconds time_margin{0};
  // genmove's deadline when there is neither a move time nor a clock, so
  // that an engine that never answers cannot stall a match: a guard, not a
  // setting (no option sets it, the settings line leaves it out, and it
  // never applies under a move time or a clock). The environment variable
  // BOTWIRE_MATCH_GENMOVE_GUARD_MS, when it holds a number above 0,
  // replaces it (GenmoveGuard), for tests that must see it pass.
  std::chrono::milliseconds genmove_guard{kGenmoveGuard};

  static constexpr std::chrono::milliseconds kGenmoveGuard{10 * 60 * 1000};
};

// The guard of `timing`, or BOTWIRE_MATCH_GENMOVE_GUARD_MS when that is
// set to a number above 0. Any thread (it reads the environment).
std::chrono::milliseconds GenmoveGuard(const GameTiming& timing);

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_TIMING_H_
