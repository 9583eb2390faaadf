// The match program's command line: its options, their checks and the
// usage listing.
//
// Options are written like the driver's (textutil/flags.h): one or two
// hyphens, the value after "=" or as the next argument; "--" or the first
// argument that does not start with "-" ends them. Integers are decimal,
// with nothing around them. -alternate takes no value (or "=true" /
// "=false"). The words left after the options are more files for -summary
// and are refused without it; among them "-json" (or "--json") is the
// switch, so that "-summary FILE... -json" reads as it is written.
//
// Parsing prints nothing and ends nothing, so every message can be tested
// without a process. main prints what the outcome holds and ends with its
// status.
#ifndef BOTWIRE_MATCH_OPTIONS_H_
#define BOTWIRE_MATCH_OPTIONS_H_

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "botwire/match/game/openings.h"
#include "botwire/match/game/player_setup.h"
#include "botwire/match/game/rules.h"
#include "botwire/match/game/timing.h"
#include "botwire/match/results/setting.h"
#include "botwire/match/stats/sprt.h"

namespace botwire::match {

// The largest board GTP vertices can name (25 letters, "I" left out).
inline constexpr int64_t kMaxBoardSize = 25;

// One engine of a tournament: -engine NAME=CMD.
struct NamedEngine {
  std::string name;     // how tables and records call it; unique in the match
  std::string command;  // its command line
};

// Who plays whom when -engine names the engines.
enum class TournamentKind {
  kRoundRobin,  // every engine against every other
  kGauntlet,    // the first engine against each of the others
};

// The settings of one run, each at its default until the command line sets
// it. Every option is one row of the table in options.cc: its name, its
// reader, its line in the usage listing and its key in the settings line.
struct MatchOptions {
  std::string black;    // engine command line (split at white space)
  std::string white;    // engine command line
  std::string referee;  // optional engine that only follows and scores
  // -engine NAME=CMD, in order. Empty: the two-engine form, -black and
  // -white. Never both (the parser refuses the mix); with engines, every
  // pairing alternates colours, whatever -alternate says.
  std::vector<NamedEngine> engines;
  // Each engine's own settings (-engine-time, -engine-gtp, -engine-dir,
  // -engine-env, -engine-name, each NAME=VALUE), under the NAME that
  // names it: its -engine NAME, or "1" (-black) and "2" (-white). In the
  // order first named; the parser refuses a NAME that names no engine.
  // PlayerSetupOf gives one engine's.
  struct EngineOwn {
    std::string engine;    // the NAME
    std::string named_by;  // the first option that named it, for messages: -engine-gtp "C=x"
    game::PlayerSetup setup;
  };
  std::vector<EngineOwn> own;
  TournamentKind tournament = TournamentKind::kRoundRobin;
  int64_t games = 1;  // per pairing
  game::GameRules game;          // what every game is played by
  game::GameTiming timing;       // how long its engines may take
  bool alternate = false;  // swap colours every game
  std::string openings;    // directory of SGF records, or a collection file; empty: none
  // -openings-moves, -openings-order, -openings-seed, -openings-start. With
  // the random order the seed is always set once parsed: given, or drawn
  // from the other settings (see ParseMatchOptions).
  game::OpeningChoice opening_choice;
  std::string sgf_dir;     // one record per game; empty: none
  std::string log_dir;     // per game and engine, a log of its traffic; empty: none
  std::string results;     // results file (JSON lines); empty: none
  int64_t threads = 1;     // games played at once
  int64_t shard_index = 0;  // -shard I/N: play the games k with
  int64_t shard_count = 1;  //   k mod N = I
  // -sprt: the sequential test of a match of two engines; sprt_text is the
  // value as given (empty: no test), sprt what it says.
  std::string sprt_text;
  stats::SprtSettings sprt;
  std::string anchor;     // -anchor NAME=ELO for the ratings; empty: the first at 0
  std::string stop_file;  // no pair starts once this file exists; empty: none
  std::string report;     // HTML report rewritten as games end; empty: none
  // -summary FILE...: print the summary of these results files and play
  // nothing. Not empty selects that mode; json prints its statistics as
  // one JSON object instead of the tables.
  std::vector<std::string> summary;
  bool json = false;
  bool show_version = false;  // -version
  std::string config;  // -config FILE: read before the command line; empty: none
};

// The own settings of the engine `engine` names ("1", "2" or an -engine
// NAME); all empty when it has none. Pure.
game::PlayerSetup PlayerSetupOf(const MatchOptions& options, std::string_view engine);

// How an option takes its value, for the -config reader (config.h).
enum class OptionShape {
  kUndefined,  // no such option
  kSwitch,     // no value, or true / false
  kValue,      // one value; a later one replaces it
  kList,       // repeatable (every per-engine option is): each value adds to it
};
OptionShape MatchOptionShape(std::string_view name);


// The settings that change what is played, in the table's order: every
// option but -threads, -results, -sgf-dir, -summary, -json, -anchor,
// -stop-file, -report and -config (the line holds what the file set). Pure.
std::vector<results::Setting> MatchSettings(const MatchOptions& options);

// What the command line asks for.
enum class Action {
  kPlay,     // play the match
  kSummary,  // print the summary of results files
  kHelp,     // print the usage listing on standard output, exit 0
  kVersion,  // -version: print "botwire-match VERSION" on standard output, exit 0
  kRefuse,   // print `message` and the listing on standard error, exit 2
};

struct ParsedOptions {
  Action action = Action::kRefuse;
  MatchOptions options;  // meaningful for kPlay and kSummary
  std::string message;   // kRefuse: the reason, one line without "\n"
};

// Reads `args`, whose first entry is the program name as invoked (an empty
// list stands for a nameless program without arguments). Refusals, with
// their exact texts:
//   bad flag syntax: ARG
//   flag provided but not defined: -NAME
//   flag needs an argument: -NAME
//   invalid value "V" for flag -NAME: parse error | value out of range |
//     REASON (for instance "must be 1 or more", "GTP's fixed_handicap
//     allows 2 to 9 stones on 19x19", "want 2 to 80 stones on 9x9" for
//     -free-handicap, "want chinese or tromp-taylor")
//   -black and -white are required
//   -engine needs two engines or more
//   -engine: at most 256 engines
//   -engine cannot be combined with -black or -white
//   -engine NAME given twice
//   -games N makes more than 2305843009213693951 games in all
//   -sprt needs a match of two engines
//   -sprt "TEXT": ...       (ParseSprt's texts, sprt.h)
//   -json needs -summary
//   -anchor "TEXT" ...      (ParseAnchor's texts, ratings.h; checked here with -engine)
//   unexpected argument "ARG" (words after the options without -summary)
//   -handicap cannot be combined with -openings
//   -free-handicap cannot be combined with -openings
//   -handicap cannot be combined with -free-handicap
//   -openings-moves needs -openings   (and -openings-order random,
//                                      -openings-seed, -openings-start)
//   -openings-seed needs -openings-order random
//   -engine-time "NAME=CLOCK": no engine is named "NAME"   (and the same for
//     -engine-gtp, -engine-dir, -engine-env and -engine-name; in a match of
//     two engines with " (want 1 or 2)" after it)
//   invalid value "V" for flag -engine-gtp: want NAME=COMMAND, or
//     a GTP command is one line              (-engine-name: a name is one line)
//   invalid value "V" for flag -engine-dir: no directory "DIR": ERRNO TEXT,
//     or "DIR" is no directory                (the directory is looked at now)
//   invalid value "V" for flag -engine-env: want NAME=VAR=VALUE, or
//     BOTWIRE_MATCH_ENGINE is the match's own  (a later VAR of an engine replaces
//     its earlier one)
//   invalid value "V" for flag -engine-time: REASON   (ParseTimeControl's)
//   -config FILE: ...                         (ReadMatchConfig's texts, config.h),
//     and for a value of the file its reader refuses:
//   -config FILE: PLACE: invalid value "V": REASON
//     (PLACE where the file holds it: "games", "engines[2].time")
// -config FILE is read first, as if its options came before the command
// line; an option the command line gives replaces the file's values of it
// (a per-engine option, the file's values of that NAME only; -engine the
// file's whole list of engines). Parsing reads that file and looks at the
// -engine-dir directories; it is otherwise pure.
// -h and -help (with one or two hyphens) give kHelp. -openings-order random
// without -openings-seed takes as its seed the upper 48 bits of the hash of
// the other settings that make the match's identity (results.h): the same
// for every shard and every continuation of the match, and written into the
// settings line like a seed given.
ParsedOptions ParseMatchOptions(std::span<const std::string_view> args);

// The usage listing, every line ending in "\n".
std::string MatchUsage(std::string_view program);

// The largest number of games (every pairing's) a match may have: game
// numbers stay far from overflow. ParseMatchOptions refuses more.
inline constexpr int64_t kMaxMatchGames = INT64_MAX / 4;

// The games of every pairing of `options`, or -1 when they are beyond
// kMaxMatchGames. Pure.
int64_t PlannedGames(const MatchOptions& options);

// How many games share one opening: 2 when they come in pairs with the
// colours swapped (alternating colours, or a tournament, with openings),
// else 1. Pure.
int64_t GameUnitSize(const MatchOptions& options);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_OPTIONS_H_
