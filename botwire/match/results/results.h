// The results file's lines: JSON objects, one per line, written with
// nlohmann-json (texts that are not valid UTF-8 get U+FFFD for each bad
// byte, so every line is valid JSON).
//
// The first line of a file holds the match's settings,
//   {"match":{"id":"3f09a1c2b4d7","black":"...","white":"...","referee":"",
//    "games":10,"size":19,"komi":7.5,"handicap":0,"alternate":false,
//    "max-moves":1000,"openings":"","move-time":"","shard":"0/1",...}}
// (the keys are the options' names, in the order of the options' table:
// MatchSettings in options.h; "id" first), and every further line one game,
//   {"game":3,"result":"B+R","winner":"B","reason":"resignation","detail":"",
//    "moves":57,"moves-hash":"9b2f...","black":{"engine":1,"command":"...",
//    "name":"...","version":"...","genmoves":29,"move-time-mean":0.012,
//    "move-time-max":0.034,"cpu":0.41,"move-cpu":0.35,"time-used":0.348,
//    "time-left":599.652,"clock":"main 599.652s"},"white":{...},
//    "referee":{"command":"...","name":"...","version":"..."},
//    "started":"2024-05-01T12:00:00Z","duration":1.25,
//    "record":"sgf/3f09a1c2b4d7-game-000003.sgf"}
// In a tournament a line also has "pairing" (its pairing, 1, 2, ...) after
// "game", and each side its "alias" (the -engine NAME) after "engine"; with
// a sequential test, a game that completed a sample of it ends in
//   "sprt":{"llr":1.23,"state":"continue"}     ("H0" or "H1" once decided).
// "referee" only when the match has one; "winner" is "B", "W" or "";
// "moves-hash" is 16 hex digits (records.h, MoveSequenceHash); "started"
// is UTC; durations are seconds, rounded to the millisecond. "cpu" is the
// CPU time of the engine over the game, "move-cpu" the part of it in its
// genmoves; "time-used", "time-left" (main time, or in overtime the
// current period or block) and "clock" (GameClock::Describe) only with
// -time (or the side's own clock); "own-time" (its clock, as the settings
// line writes clocks) only for a side that had its own (-engine-time).
// Lines without these fields read with them at 0 (and not timed).
//
// The match's identity ("id") is the 64-bit FNV-1a hash (fnv.h) of the
// settings object as this file writes it, without "id", "games" and
// "shard", in 12 lowercase hex digits (its upper 48 bits). The shards of
// one match share it, and a match whose game count grows keeps it. It is
// fixed when the results file is made: a later settings line of the same
// file (one that raised the game count) repeats it.
//
// Pure functions; any thread. Parsing never throws and never fails on
// hostile text: it says false.
#ifndef BOTWIRE_MATCH_RESULTS_RESULTS_H_
#define BOTWIRE_MATCH_RESULTS_RESULTS_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/match/results/setting.h"
#include "botwire/match/game/outcome.h"

namespace botwire::match::results {

// The identity of the match of `settings` (see above).
std::string MatchIdentity(const Settings& settings);

// The settings line of `settings`, with its line feed, and with the
// identity `id` (MatchIdentity(settings) when not given). Only settings
// that change what is played are in it: not -threads, -results, -sgf-dir.
std::string FormatSettingsLine(const Settings& settings);
std::string FormatSettingsLine(const Settings& settings, std::string_view id);

// Whether `line` (without its line feed) is a settings line.
bool IsSettingsLine(std::string_view line);

// What a settings line says, for the files that hold it.
struct SettingsInfo {
  std::string id;     // its "id"; for a line without one, the identity its settings give
  int64_t games = 0;  // its "games" (0 when missing)
  // The settings for a reader, each but the identity and the shard, in the
  // line's order, values in JSON form, empty texts and false left out:
  //   -black "a" -white "b" -games 10 -size 19 -komi 7.5 ...
  std::string described;
};
// False when `line` is no settings line.
bool ReadSettingsLine(std::string_view line, SettingsInfo* info);

// Whether `settings` continue the match of the settings line `line`: every
// setting the same, but the game count may grow (never shrink). True when
// they do; otherwise false with *difference naming the first setting that
// differs: "-size 9 there, 19 here" (values in JSON form; "nothing" for a
// setting one side lacks), or "no settings line" when `line` is none. The
// identity is not compared: it follows from the rest.
bool SameSettings(std::string_view line, const Settings& settings, std::string* difference);

// The line of one game, with its line feed.
std::string FormatGameLine(const game::GameOutcome& outcome);

// Reads a game line (without its line feed). False when it is no JSON
// object holding at least a game number of 1 or more, a result and a known
// reason; fields that are missing or of the wrong type keep their defaults.
bool ParseGameLine(std::string_view line, game::GameOutcome* outcome);

// What a line of a results file is, read with one parse: kSettings when
// IsSettingsLine says so; otherwise kGame, with *outcome filled, when
// ParseGameLine would read it; otherwise kOther (*outcome unchanged).
enum class LineKind { kSettings, kGame, kOther };
LineKind ReadResultsLine(std::string_view line, game::GameOutcome* outcome);

// The games that count, from game lines in the order written: for each game
// number the last line, also when it ends the game as interrupted (such a
// game counts as Void until a later run plays it again). In order of game
// number.
std::vector<game::GameOutcome> LatestGames(const std::vector<game::GameOutcome>& lines);

}  // namespace botwire::match::results

#endif  // BOTWIRE_MATCH_RESULTS_RESULTS_H_
