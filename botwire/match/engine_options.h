// The per-engine options of a match (-engine-dir, -engine-env,
// -engine-gtp, -engine-name, -engine-time, each "NAME=VALUE"): how each
// value is read into MatchOptions::own, and how the settings line shows
// them. NAME is not checked here (the engines may be named later on the
// command line); options.cc checks every NAME once all are read.
//
// Pure functions on the caller's values; the caller's thread.
#ifndef BOTWIRE_MATCH_ENGINE_OPTIONS_H_
#define BOTWIRE_MATCH_ENGINE_OPTIONS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/match/game/player_setup.h"
#include "botwire/match/options.h"
#include "botwire/match/results/setting.h"

namespace botwire::match {

// Each reads "NAME=VALUE" (`value` is never nullopt: every one of these
// options takes a value) into the own settings of engine NAME in *o,
// adding them when NAME has none yet. False, with *o unchanged and the
// reason in *reason ("want NAME=DIR", "no directory \"x\": no such file
// or directory", "a GTP command is one line", a clock's own reason, ...),
// when the value is refused.
bool ReadEngineDir(std::optional<std::string_view> value, MatchOptions* o, std::string* reason);
bool ReadEngineEnv(std::optional<std::string_view> value, MatchOptions* o, std::string* reason);
bool ReadEngineGtp(std::optional<std::string_view> value, MatchOptions* o, std::string* reason);
bool ReadEngineName(std::optional<std::string_view> value, MatchOptions* o, std::string* reason);
bool ReadEngineTime(std::optional<std::string_view> value, MatchOptions* o, std::string* reason);

// The names the engines of `o` answer to in per-engine options, in order:
// the tournament's names, or "1" and "2" in the two-engine form.
std::vector<std::string> EngineNames(const MatchOptions& o);

// A per-engine option's value in the settings line: "NAME=VALUE" for each
// of the values `values` gives, engine by engine in the engines' order;
// empty (and so left out of the line) when no engine has one.
results::SettingValue OwnSetting(const MatchOptions& o,
                                 void (*values)(const game::PlayerSetup& own,
                                                std::vector<std::string>* out));

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_ENGINE_OPTIONS_H_
