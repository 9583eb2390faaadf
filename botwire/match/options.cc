#include "botwire/match/options.h"


#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "botwire/match/config.h"
#include "botwire/match/engine_options.h"
#include "botwire/match/game/outcome.h"
#include "botwire/match/game/rules.h"
#include "botwire/match/game/time_control.h"
#include "botwire/match/results/results.h"
#include "botwire/match/stats/ratings.h"
#include "botwire/match/stats/sprt.h"
#include "textutil/flags.h"
#include "textutil/number.h"
#include "textutil/quote.h"
#include "textutil/time_text.h"

namespace botwire::match {
namespace {

using std::chrono::milliseconds;

// A value reader: sets its option from `value` (nullopt only for a switch
// given without one), or says why the value is refused.
using Reader = bool (*)(std::optional<std::string_view> value, MatchOptions* options,
                        std::string* reason);
// The option's value in the settings line.
using Getter = results::SettingValue (*)(const MatchOptions& options);

// One option: everything the parser, the usage listing and the settings
// line know of it.
struct OptionRow {
  std::string_view name;
  std::string_view value_name;  // shown after the name; empty: a switch
  std::string_view description;
  std::string_view shown_default;  // empty: none shown
  Reader read;
  Getter setting = nullptr;  // null: not in the settings line
  // Left out of the settings line while its value is an empty text or list
  // (the settings that only some matches have).
  bool omit_empty = false;
  // Repeatable: every value adds to the option (OptionShape::kList).
  bool list = false;
  // A setting of one engine, NAME=VALUE: a -config file's values of it are
  // replaced NAME by NAME.
  bool per_engine = false;
};

// Reads a decimal integer in [low, high] into *out.
bool ReadInt(std::string_view value, int64_t low, int64_t high, std::string_view range_text,
             int64_t* out, std::string* reason) {
  // Parsed into a local so that *out keeps its old value on every refusal.
  int64_t number = 0;
  const textutil::NumberStatus status = textutil::ParseInt64(value, &number);
  if (status != textutil::NumberStatus::kOk) {
    *reason = status == textutil::NumberStatus::kRange ? "value out of range" : "parse error";
    return false;
  }
  // The number fits an int64_t but not the option. For -threads 300 the reason is the row's own
  // "must be 1 to 256", while a number too long for 64 bits has already been refused with "value
  // out of range".
  if (number < low || number > high) {
    *reason = range_text;
    return false;
  }
  *out = number;
  return true;
}

// A switch: no value, "true" or "1" sets it, "false" or "0" clears it.
bool ReadSwitch(std::optional<std::string_view> value, bool* out, std::string* reason) {
  // A bare switch arrives as nullopt and counts as "true". An empty value, as in "-alternate=", is
  // not nullopt and ends as a parse error.
  const std::string_view text = value.value_or("true");
  if (text == "true" || text == "1") {
    *out = true;
  } else if (text == "false" || text == "0") {
    *out = false;
  } else {
    *reason = "parse error";
    return false;
  }
  return true;
}

bool ReadTime(std::string_view value, milliseconds* out, std::string* reason) {
  if (textutil::ParseDuration(value, out)) return true;
  *reason = "want a duration from 1ms to 24h, such as 30s or 500ms";
  return false;
}

results::SettingValue TimeSetting(milliseconds d) {
  return d.count() == 0 ? std::string() : std::to_string(d.count()) + "ms";
}

// "I/N" with 0 <= I < N.
bool ReadShard(std::string_view value, int64_t* index, int64_t* count) {
  // The first slash splits the value. In "1/4/2" the second part is "4/2", which is no integer, so
  // the whole value is refused.
  const size_t slash = value.find('/');
  if (slash == std::string_view::npos) return false;
  int64_t i = 0, n = 0;
  if (textutil::ParseInt64(value.substr(0, slash), &i) != textutil::NumberStatus::kOk ||
      textutil::ParseInt64(value.substr(slash + 1), &n) != textutil::NumberStatus::kOk) {
    return false;
  }
  // n is tested first, so a count of 0 or below never gets through. "3/4" passes and "4/4" does
  // not, since k mod 4 is at most 3. Both outputs are written only after this, so a refused value
  // leaves the old pair intact.
  if (n < 1 || i < 0 || i >= n) return false;
  *index = i;
  *count = n;
  return true;
}

// A value from a fixed list of words, each with the text RuleSetText or
// ScorerText gives it.
template <typename T, std::string_view (*Text)(T)>
bool ReadWord(std::string_view value, std::initializer_list<T> choices, std::string_view want,
              T* out, std::string* reason) {
  for (T choice : choices) {
    // Comparing with Text(choice) keeps one spelling for each word: what is accepted here is
    // exactly what the getter prints in the settings line.
    if (Text(choice) == value) {
      *out = choice;
      return true;
    }
  }
  *reason = want;
  return false;
}

// Sorted by name: the usage listing and the settings line follow this
// order. A value reader is handed a value whenever the row has a
// value_name.
const OptionRow kOptions[] = {
    {"alternate", "", "swap colours every game (results stay per engine)", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadSwitch(v, &o->alternate, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue { return o.alternate; }},
    {"anchor", "NAME=ELO", "the ratings hold engine NAME at ELO (default: the first at 0)", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       // Checked against the engines' names once every option is read.
       o->anchor = *v;
       return true;
     }},
    {"black", "CMD", "command line of the first engine, Black in game 1", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       o->black = *v;
       return true;
     },
     [](const MatchOptions& o) -> results::SettingValue { return o.black; }},
    {"command-time", "D",
     "an engine that answers no other command within D loses (Void for the referee)", "30s",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadTime(*v, &o->timing.command_time, reason);
     },
     [](const MatchOptions& o) { return TimeSetting(o.timing.command_time); }},
    {"config", "FILE",
     "read options from FILE, a JSON object of options by name and \"engines\": "
     "[{\"name\", \"command\", \"time\", \"gtp\", \"dir\", \"env\"}]; the command line "
     "overrides it",
     "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       o->config = *v;
       return true;
     }},
    {"engine", "NAME=CMD",
     "an engine of a tournament, called NAME (repeat it; instead of -black and -white)", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       const size_t eq = v->find('=');
       if (eq == std::string_view::npos || eq == 0 || eq + 1 == v->size()) {
         *reason = "want NAME=CMD";
         return false;
       }
       o->engines.push_back({std::string(v->substr(0, eq)), std::string(v->substr(eq + 1))});
       return true;
     },
     [](const MatchOptions& o) -> results::SettingValue {
       std::vector<std::string> engines;
       for (const NamedEngine& e : o.engines) engines.push_back(e.name + "=" + e.command);
       return engines;
     },
     true, true},
    {"engine-dir", "NAME=DIR", "the working directory of engine NAME (1 or 2 with -black/-white)",
     "", ReadEngineDir,
     [](const MatchOptions& o) {
       return OwnSetting(o, [](const game::PlayerSetup& own, std::vector<std::string>* out) {
         if (!own.dir.empty()) out->push_back(own.dir);
       });
     },
     true, false, true},
    {"engine-env", "NAME=VAR=VALUE", "set VAR in the environment of engine NAME (repeat it)", "",
     ReadEngineEnv,
     [](const MatchOptions& o) {
       return OwnSetting(o, [](const game::PlayerSetup& own, std::vector<std::string>* out) {
         out->insert(out->end(), own.env.begin(), own.env.end());
       });
     },
     true, true, true},
    {"engine-gtp", "NAME=COMMAND",
     "a GTP command to engine NAME after each game's set-up (repeat it: sent in order)", "",
     ReadEngineGtp,
     [](const MatchOptions& o) {
       return OwnSetting(o, [](const game::PlayerSetup& own, std::vector<std::string>* out) {
         out->insert(out->end(), own.gtp.begin(), own.gtp.end());
       });
     },
     true, true, true},
    {"engine-name", "NAME=TEXT",
     "engine NAME is shown and recorded as TEXT, not by its answer to name", "", ReadEngineName,
     [](const MatchOptions& o) {
       return OwnSetting(o, [](const game::PlayerSetup& own, std::vector<std::string>* out) {
         if (!own.name.empty()) out->push_back(own.name);
       });
     },
     true, false, true},
    {"engine-time", "NAME=CLOCK", "the clock of engine NAME instead of -time's (time odds)", "",
     ReadEngineTime,
     [](const MatchOptions& o) {
       return OwnSetting(o, [](const game::PlayerSetup& own, std::vector<std::string>* out) {
         if (own.time) out->push_back(game::TimeControlText(*own.time));
       });
     },
     true, false, true},
    {"free-handicap", "N",
     "Black's engine places N handicap stones (place_free_handicap); 2 or more", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       // Checked against the board size once every option is read.
       return ReadInt(*v, 0, INT64_MAX, "must be 0 or more", &o->game.free_handicap, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue { return o.game.free_handicap; }},
    {"games", "N", "games to play (per pairing in a tournament)", "1",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadInt(*v, 0, INT64_MAX / 4, "must be 0 or more", &o->games, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue { return o.games; }},
    {"handicap", "N", "fixed_handicap stones, 2 up to 9 (4 on even sizes and 7x7)", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       // Checked against the board size once every option is read.
       return ReadInt(*v, 0, INT64_MAX, "must be 0 or more", &o->game.handicap, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue { return o.game.handicap; }},
    {"json", "", "with -summary: print the statistics as one JSON object", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadSwitch(v, &o->json, reason);
     }},
    {"komi", "K", "komi", "7.5",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       double komi = 0;
       const textutil::NumberStatus status = textutil::ParseFloat64(*v, &komi);
       if (status != textutil::NumberStatus::kOk || !std::isfinite(komi) ||
           std::fabs(komi) > 1000) {
         *reason = status == textutil::NumberStatus::kSyntax ? "parse error"
                                                             : "value out of range";
         return false;
       }
       o->game.komi = komi;
       return true;
     },
     [](const MatchOptions& o) -> results::SettingValue { return o.game.komi; }},
    {"log-dir", "DIR",
     "per game and engine, a log of the GTP traffic and the engine's standard error", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       o->log_dir = *v;
       return true;
     }},
    {"max-moves", "N", "a game that reaches N moves ends as Void; 0: no limit", "1000",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadInt(*v, 0, INT64_MAX / 4, "must be 0 or more", &o->game.max_moves, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue { return o.game.max_moves; }},
    {"move-time", "D",
     "a genmove that takes longer than D (e.g. 30s, 500ms) loses on time; without it and -time "
     "a genmove waits at most 10m, a guard: past it the engine loses (no answer)",
     "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadTime(*v, &o->timing.move_time, reason);
     },
     [](const MatchOptions& o) { return TimeSetting(o.timing.move_time); }},
    {"openings", "PATH",
     "game k starts from the main line of the k-th record of PATH: a directory of .sgf files "
     "(sorted by name), or one SGF collection file (cycling)",
     "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       o->openings = *v;
       return true;
     },
     [](const MatchOptions& o) -> results::SettingValue { return o.openings; }},
    // The four settings below are left out of the settings line at their
    // defaults, so that a match without them keeps its identity.
    {"openings-moves", "N", "play only the first N moves of each opening (set-up stones always)",
     "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadInt(*v, 1, INT64_MAX, "must be 1 or more", &o->opening_choice.moves, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue {
       if (o.opening_choice.moves == 0) return std::string();
       return o.opening_choice.moves;
     },
     true},
    {"openings-order", "ORDER",
     "sequential, or random (shuffled by -openings-seed, the same for every shard and "
     "continuation)",
     "sequential",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadWord<game::OpeningOrder, game::OpeningOrderText>(
           *v, {game::OpeningOrder::kSequential, game::OpeningOrder::kRandom},
           "want sequential or random", &o->opening_choice.order, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue {
       if (o.opening_choice.order == game::OpeningOrder::kSequential) return std::string();
       return std::string(game::OpeningOrderText(o.opening_choice.order));
     },
     true},
    {"openings-seed", "S", "the seed of the random order, 0 or more (default: from the settings)",
     "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadInt(*v, 0, INT64_MAX, "must be 0 or more", &o->opening_choice.seed, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue {
       if (o.opening_choice.seed < 0) return std::string();
       return o.opening_choice.seed;
     },
     true},
    {"openings-start", "K", "start from the K-th opening of the order (from 1)", "1",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadInt(*v, 1, INT64_MAX, "must be 1 or more", &o->opening_choice.start, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue {
       if (o.opening_choice.start == 1) return std::string();
       return o.opening_choice.start;
     },
     true},
    {"referee", "CMD", "command line of an engine that follows and scores the games", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       o->referee = *v;
       return true;
     },
     [](const MatchOptions& o) -> results::SettingValue { return o.referee; }},
    {"report", "FILE", "an HTML page of the standings, rewritten every 5 seconds and at the end",
     "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       o->report = *v;
       return true;
     }},
    {"results", "FILE", "one JSON line per game; run again with the same settings to continue", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       o->results = *v;
       return true;
     }},
    {"rules", "R", "chinese, or tromp-taylor (suicide allowed); both forbid repeating a position",
     "chinese",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadWord<game::RuleSet, game::RuleSetText>(
           *v, {game::RuleSet::kChinese, game::RuleSet::kTrompTaylor},
           "want chinese or tromp-taylor", &o->game.rules, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue {
       return std::string(game::RuleSetText(o.game.rules));
     }},
    {"scorer", "S",
     "who scores two passes without -referee: engines (agreed dead stones, a clean-up, then "
     "their final_score), or area (the board counts after agreed dead stones and a clean-up)",
     "engines",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadWord<game::Scorer, game::ScorerText>(
           *v, {game::Scorer::kEngines, game::Scorer::kArea}, "want engines or area",
           &o->game.scorer, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue {
       return std::string(game::ScorerText(o.game.scorer));
     }},
    {"sgf-dir", "DIR", "one SGF record per game", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       o->sgf_dir = *v;
       return true;
     }},
    {"shard", "I/N", "play only the games k with k mod N = I", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       if (ReadShard(*v, &o->shard_index, &o->shard_count)) return true;
       *reason = "want I/N with 0 <= I < N";
       return false;
     },
     [](const MatchOptions& o) -> results::SettingValue {
       return std::to_string(o.shard_index) + "/" + std::to_string(o.shard_count);
     }},
    {"size", "N", "board size, 2 to 25", "19",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadInt(*v, 2, kMaxBoardSize, "must be 2 to 25", &o->game.size, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue { return o.game.size; }},
    {"sprt", "TEST",
     "elo0=E0,elo1=E1[,alpha=A,beta=B]: stop once a sequential test decides (two engines)", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       // Read once every option is read: its refusals are ParseSprt's own.
       o->sprt_text = *v;
       return true;
     },
     [](const MatchOptions& o) -> results::SettingValue {
       return o.sprt_text.empty() ? std::string() : stats::SprtSettingsText(o.sprt);
     },
     true},
    {"start-time", "D",
     "an engine that does not answer its first command within D (it loads then) loses", "60s",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadTime(*v, &o->timing.start_time, reason);
     },
     [](const MatchOptions& o) { return TimeSetting(o.timing.start_time); }},
    {"stop-file", "PATH",
     "start no further pair of games once PATH exists (there at the start: exit 3, a shard's 0)",
     "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       o->stop_file = *v;
       return true;
     }},
    {"summary", "FILE...", "print the summary of results files (shards merged) and play nothing",
     "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       o->summary.emplace_back(*v);
       return true;
     },
     nullptr, false, true},
    {"threads", "N", "games played at once, each with its own engines", "1",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return ReadInt(*v, 1, 256, "must be 1 to 256", &o->threads, reason);
     }},
    {"time", "CLOCK",
     "each player's clock: 10m (absolute), 5m+10s (Fischer), 10m+5x30s (byo-yomi), 10m+25/5m "
     "(Canadian)",
     "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       return game::ParseTimeControl(*v, &o->timing.time, reason);
     },
     [](const MatchOptions& o) -> results::SettingValue {
       return game::TimeControlText(o.timing.time);
     },
     true},
    {"time-margin", "D", "a clock may run out by D before its player loses on time", "0",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       if (*v == "0") {
         o->timing.time_margin = milliseconds(0);
         return true;
       }
       return ReadTime(*v, &o->timing.time_margin, reason);
     },
     [](const MatchOptions& o) { return TimeSetting(o.timing.time_margin); }, true},
    {"tournament", "KIND", "with -engine: round-robin, or gauntlet (the first against the others)",
     "round-robin",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       if (*v == "round-robin") {
         o->tournament = TournamentKind::kRoundRobin;
       } else if (*v == "gauntlet") {
         o->tournament = TournamentKind::kGauntlet;
       } else {
         *reason = "want round-robin or gauntlet";
         return false;
       }
       return true;
     },
     [](const MatchOptions& o) -> results::SettingValue {
       if (o.engines.empty()) return std::string();
       return std::string(o.tournament == TournamentKind::kGauntlet ? "gauntlet" : "round-robin");
     },
     true},
    {"version", "", "print the version and exit", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
       const std::string_view text = v.value_or("true");
       o->show_version = text == "true" || text == "1";
       if (o->show_version || text == "false" || text == "0") return true;
       *reason = "parse error";
       return false;
     }},
    {"white", "CMD", "command line of the second engine, White in game 1", "",
     [](std::optional<std::string_view> v, MatchOptions* o, std::string*) {
       o->white = *v;
       return true;
     },
     [](const MatchOptions& o) -> results::SettingValue { return o.white; }},
};

// Matches the whole name exactly; abbreviations are not found. The pointer is into the static
// table and stays valid. "h" and "help" have no row, so they yield nullptr and are dealt with in
// ParseMatchOptions.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Starts from a fresh ParsedOptions, so whatever was read before the refusal is dropped and the
// caller sees default options beside the message.
ParsedOptions Refuse(std::string message) {
  ParsedOptions parsed;
  parsed.action = Action::kRefuse;
  parsed.message = std::move(message);
  return parsed;
}

std::string BoardText(int64_t size) { return std::to_string(size) + "x" + std::to_string(size); }

// The checks that need several options at once.
bool CheckTogether(const MatchOptions& options, std::string* message) {
  if (options.json && options.summary.empty()) {
    *message = "-json needs -summary";
    return false;
  }
  if (!options.summary.empty()) return true;
  if (!options.engines.empty()) {
    if (options.engines.size() > static_cast<size_t>(game::kMaxMatchEngines)) {
      *message = "-engine: at most " + std::to_string(game::kMaxMatchEngines) + " engines";
      return false;
    }
    if (!options.black.empty() || !options.white.empty()) {
      *message = "-engine cannot be combined with -black or -white";
      return false;
    }
    for (size_t i = 0; i < options.engines.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (options.engines[i].name == options.engines[j].name) {
          *message = "-engine " + textutil::Quote(options.engines[i].name) + " given twice";
          return false;
        }
      }
    }
  }
  if (options.engines.size() == 1) {
    *message = "-engine needs two engines or more";
    return false;
  }
  if (options.engines.empty() && (options.black.empty() || options.white.empty())) {
    *message = "-black and -white are required";
    return false;
  }
  if (PlannedGames(options) < 0) {
    *message = "-games " + std::to_string(options.games) + " makes more than " +
               std::to_string(kMaxMatchGames) + " games in all";
    return false;
  }
  if (!options.sprt_text.empty()) {
    if (options.engines.size() > 2) {
      *message = "-sprt needs a match of two engines";
      return false;
    }
    stats::SprtSettings sprt;
    if (Error parsed = stats::ParseSprt(options.sprt_text, &sprt); !parsed.ok()) {
      *message = parsed.text();
      return false;
    }
  }
  if (!options.anchor.empty() && !options.engines.empty()) {
    std::vector<std::string> names;
    for (const NamedEngine& e : options.engines) names.push_back(e.name);
    stats::RatingAnchor anchor;
    if (Error parsed = stats::ParseAnchor(options.anchor, names, &anchor); !parsed.ok()) {
      *message = parsed.text();
      return false;
    }
  }
  const std::vector<std::string> names = EngineNames(options);
  for (const MatchOptions::EngineOwn& own : options.own) {
    if (std::find(names.begin(), names.end(), own.engine) != names.end()) continue;
    *message = own.named_by + ": no engine is named " + textutil::Quote(own.engine) +
               (options.engines.empty() ? " (want 1 or 2)" : "");
    return false;
  }
  const game::GameRules& game = options.game;
  if (game.handicap != 0) {
    const int64_t most = game::MaxFixedHandicap(game.size);
    if (game.handicap < 2 || game.handicap > most) {
      const std::string board = BoardText(game.size);
      *message = textutil::FlagValueMessage(
          std::to_string(game.handicap), "handicap",
          most == 0 ? "GTP's fixed_handicap allows no handicap on " + board
                    : "GTP's fixed_handicap allows 2 to " + std::to_string(most) + " stones on " +
                          board);
      return false;
    }
    if (!options.openings.empty()) {
      *message = "-handicap cannot be combined with -openings";
      return false;
    }
    if (game.free_handicap != 0) {
      *message = "-handicap cannot be combined with -free-handicap";
      return false;
    }
  }
  if (game.free_handicap != 0) {
    // At least one point stays free for White.
    const int64_t most = game.size * game.size - 1;
    if (game.free_handicap < 2 || game.free_handicap > most) {
      *message = textutil::FlagValueMessage(
          std::to_string(game.free_handicap), "free-handicap",
          "want 2 to " + std::to_string(most) + " stones on " + BoardText(game.size));
      return false;
    }
    if (!options.openings.empty()) {
      *message = "-free-handicap cannot be combined with -openings";
      return false;
    }
  }
  const game::OpeningChoice& choice = options.opening_choice;
  const bool random = choice.order == game::OpeningOrder::kRandom;
  if (options.openings.empty()) {
    const char* given = choice.moves != 0 ? "-openings-moves"
                        : random          ? "-openings-order random"
                        : choice.seed >= 0 ? "-openings-seed"
                        : choice.start != 1 ? "-openings-start"
                                            : nullptr;
    if (given != nullptr) {
      *message = std::string(given) + " needs -openings";
      return false;
    }
  }
  if (choice.seed >= 0 && !random) {
    *message = "-openings-seed needs -openings-order random";
    return false;
  }
  return true;
}

// One option of the command line, as the parser read it.
struct GivenOption {
  std::string_view name;
  std::optional<std::string_view> value;
};

// What a value of option `name` replaces in a -config file: the file's
// values of the same option or, for a per-engine option, of the same
// option and NAME.
std::string OverrideKey(std::string_view name, std::string_view value) {
  std::string key(name);
  if (FindOption(name)->per_engine) {
    key += '\0';
    key.append(value.substr(0, value.find('=')));
  }
  return key;
}

// Reads the -config file at `path` into *options, then the command line's
// options `given` over it. False with *message set when the file cannot
// be read or holds a value that is refused.
bool ReadWithConfig(const std::string& path, const std::vector<GivenOption>& given,
                    MatchOptions* options, std::string* message) {
  std::vector<ConfigValue> values;
  if (Error read = ReadMatchConfig(path, &values); !read.ok()) {
    *message = read.text();
    return false;
  }
  std::vector<std::string> replaced;
  bool engines_given = false;
  for (const GivenOption& option : given) {
    replaced.push_back(OverrideKey(option.name, option.value.value_or("")));
    engines_given = engines_given || option.name == "engine";
  }
  for (const ConfigValue& value : values) {
    // Engines the command line names replace the file's, with all that
    // their objects there give them.
    if (engines_given && value.of_engine) continue;
    if (std::find(replaced.begin(), replaced.end(), OverrideKey(value.option, value.value)) !=
        replaced.end()) {
      continue;
    }
    const OptionRow* row = FindOption(value.option);
    std::string reason;
    if (!row->read(value.value, options, &reason)) {
      *message = "-config " + path + ": " + value.where + ": invalid value " +
                 textutil::Quote(value.shown) + ": " + reason;
      return false;
    }
  }
  for (const GivenOption& option : given) {
    std::string reason;
    (void)FindOption(option.name)->read(option.value, options, &reason);  // read once already
  }
  return true;
}

// The seed of a random order that was given none: from the hash of the
// settings that make the match's identity, so that every shard and every
// continuation of the match draws the same one.
int64_t SeedFromSettings(const MatchOptions& options) {
  const std::string id = results::MatchIdentity(MatchSettings(options));
  int64_t seed = 0;
  for (char c : id) {
    seed = seed * 16 + (c >= 'a' ? c - 'a' + 10 : c - '0');
  }
  return seed;
}

}  // namespace

game::PlayerSetup PlayerSetupOf(const MatchOptions& options, std::string_view engine) {
  for (const MatchOptions::EngineOwn& own : options.own) {
    if (own.engine == engine) return own.setup;
  }
  return {};
}

OptionShape MatchOptionShape(std::string_view name) {
  const OptionRow* row = FindOption(name);
  if (row == nullptr) return OptionShape::kUndefined;
  if (row->value_name.empty()) return OptionShape::kSwitch;
  // Every engine may have its own value of a per-engine option.
  return row->list || row->per_engine ? OptionShape::kList : OptionShape::kValue;
}

std::vector<results::Setting> MatchSettings(const MatchOptions& options) {
  std::vector<results::Setting> settings;
  for (const OptionRow& row : kOptions) {
    if (row.setting == nullptr) continue;
    results::SettingValue value = row.setting(options);
    if (row.omit_empty) {
      if (const auto* text = std::get_if<std::string>(&value); text != nullptr && text->empty()) {
        continue;
      }
      if (const auto* list = std::get_if<std::vector<std::string>>(&value);
          list != nullptr && list->empty()) {
        continue;
      }
    }
    settings.push_back({row.name, std::move(value)});
  }
  return settings;
}

namespace {

int64_t PairingCount(const MatchOptions& options) {
  if (options.engines.empty()) return 1;
  const int64_t k = static_cast<int64_t>(options.engines.size());
  return options.tournament == TournamentKind::kGauntlet ? k - 1 : k * (k - 1) / 2;
}

}  // namespace

int64_t GameUnitSize(const MatchOptions& options) {
  const bool alternate = options.alternate || !options.engines.empty();
  return alternate && !options.openings.empty() ? 2 : 1;
}

int64_t PlannedGames(const MatchOptions& options) {
  const int64_t unit = GameUnitSize(options);
  const int64_t per_pairing = options.games < 0 ? 0 : options.games;
  // Rounded up to whole units: the numbers the games take.
  const int64_t units = per_pairing / unit + (per_pairing % unit != 0);
  int64_t total = 0;
  if (__builtin_mul_overflow(units * unit, PairingCount(options), &total) ||
      total > kMaxMatchGames) {
    return -1;
  }
  return total;
}

std::string MatchUsage(std::string_view program) {
  std::string out = "Usage: ";
  out.append(program);
  // The seven spaces after the line break match the width of "Usage: ", which lines up the three
  // forms under each other.
  out += " -black CMD -white CMD [options]\n       ";
  out.append(program);
  out += " -engine NAME=CMD -engine NAME=CMD... [options]\n       ";
  out.append(program);
  out +=
      " -summary FILE... [-json]\n"
      "Plays games between GTP engines (two, or a tournament of several), keeps each\n"
      "game as an SGF record and a JSON line, and prints a table of who is stronger.\n"
      "Every game starts fresh engines and ends them when it is over. Ctrl-C ends the\n"
      "games in play as Void.\n"
      "\n"
      "Options:\n";
  for (const OptionRow& row : kOptions) {
    out += textutil::FlagUsageEntry(row.name, row.value_name, row.description, row.shown_default);
  }
  return out;
}

ParsedOptions ParseMatchOptions(std::span<const std::string_view> args) {
  ParsedOptions parsed;
  MatchOptions& options = parsed.options;
  std::string message;
  // The options the command line gave, in order, for a -config file to
  // yield to.
  std::vector<GivenOption> given;

  const textutil::FlagSplit split = textutil::SplitFlags(
      args,
      [](std::string_view name) {
        const OptionRow* row = FindOption(name);
        if (row == nullptr) return textutil::FlagArity::kUndefined;
        return row->value_name.empty() ? textutil::FlagArity::kSwitch
                                       : textutil::FlagArity::kValue;
      },
      [&](std::string_view name, std::optional<std::string_view> value) {
        given.push_back({name, value});
        std::string reason;
        if (FindOption(name)->read(value, &options, &reason)) return true;
        message = textutil::FlagValueMessage(value.value_or(""), name, reason);
        return false;
      });
  switch (split.status) {
    case textutil::FlagSplit::kOk:
      break;
    case textutil::FlagSplit::kUndefined:
      if (split.name == "h" || split.name == "help") {
        parsed.action = Action::kHelp;
        return parsed;
      }
      return Refuse(textutil::FlagSplitMessage(split));
    case textutil::FlagSplit::kBadSyntax:
    case textutil::FlagSplit::kNeedsValue:
      return Refuse(textutil::FlagSplitMessage(split));
    case textutil::FlagSplit::kRefused:
      return Refuse(message);
  }

  if (options.show_version) {
    parsed.action = Action::kVersion;
    return parsed;
  }
  if (!options.config.empty()) {
    MatchOptions merged;
    if (!ReadWithConfig(options.config, given, &merged, &message)) return Refuse(message);
    options = std::move(merged);
  }
  // The words after the options: more results files for -summary.
  for (size_t next = split.rest; next < args.size(); ++next) {
    if (options.summary.empty()) {
      return Refuse("unexpected argument " + textutil::Quote(args[next]));
    }
    // "-summary FILE... -json": the switch may follow the files.
    if (args[next] == "-json" || args[next] == "--json") {
      options.json = true;
      continue;
    }
    options.summary.emplace_back(args[next]);
  }
  if (!CheckTogether(options, &message)) return Refuse(message);
  if (options.opening_choice.order == game::OpeningOrder::kRandom &&
      options.opening_choice.seed < 0) {
    options.opening_choice.seed = SeedFromSettings(options);
  }
  if (!options.sprt_text.empty()) (void)stats::ParseSprt(options.sprt_text, &options.sprt);
  parsed.action = options.summary.empty() ? Action::kPlay : Action::kSummary;
  return parsed;
}

}  // namespace botwire::match
