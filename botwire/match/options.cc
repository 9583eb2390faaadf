#include "botwire/match/options.h"

#include <cmath>
#include <string>

#include "botwire/match/rules.h"
#include "textutil/number.h"
#include "textutil/quote.h"

namespace botwire::match {
namespace {

enum class Kind { kText, kInt, kFloat, kBool, kDuration, kShard, kFiles };

struct FlagDef {
  std::string_view name;
  Kind kind;
  std::string_view value_name;  // shown in the listing after the name
  std::string_view description;
  std::string_view shown_default;  // empty: none shown
  std::string MatchOptions::*text = nullptr;  // kText: the setting it sets
};

// Sorted by name: the usage listing follows this order.
constexpr FlagDef kFlags[] = {
    {"alternate", Kind::kBool, "", "swap colours every game (results stay per engine)", ""},
    {"black", Kind::kText, "CMD", "command line of the first engine, Black in game 1 (required)",
     "", &MatchOptions::black},
    {"games", Kind::kInt, "N", "games to play", "1"},
    {"handicap", Kind::kInt, "N", "fixed_handicap stones, 2 up to 9 (4 on even sizes and 7x7)",
     ""},
    {"komi", Kind::kFloat, "K", "komi", "7.5"},
    {"log-dir", Kind::kText, "DIR",
     "per game and engine, a log of the GTP traffic and the engine's standard error", "",
     &MatchOptions::log_dir},
    {"max-moves", Kind::kInt, "N", "a game that reaches N moves ends as Void; 0: no limit",
     "1000"},
    {"move-time", Kind::kDuration, "D",
     "a genmove that takes longer than D (e.g. 30s, 500ms) loses on time", ""},
    {"openings", Kind::kText, "DIR",
     "game k starts from the main line of the k-th record of DIR (sorted, cycling)", "",
     &MatchOptions::openings},
    {"referee", Kind::kText, "CMD", "command line of an engine that follows and scores the games",
     "", &MatchOptions::referee},
    {"results", Kind::kText, "FILE",
     "one JSON line per game; run again with the same settings to continue", "",
     &MatchOptions::results},
    {"sgf-dir", Kind::kText, "DIR", "one SGF record per game", "", &MatchOptions::sgf_dir},
    {"shard", Kind::kShard, "I/N", "play only the games k with k mod N = I", ""},
    {"size", Kind::kInt, "N", "board size, 2 to 25", "19"},
    {"summary", Kind::kFiles, "FILE...",
     "print the summary of results files (shards merged) and play nothing", ""},
    {"threads", Kind::kInt, "N", "games played at once, each with its own engines", "1"},
    {"white", Kind::kText, "CMD", "command line of the second engine, White in game 1 (required)",
     "", &MatchOptions::white},
};

const FlagDef* FindFlag(std::string_view name) {
  for (const FlagDef& flag : kFlags) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

ParsedOptions Refuse(std::string message) {
  ParsedOptions parsed;
  parsed.action = Action::kRefuse;
  parsed.message = std::move(message);
  return parsed;
}

std::string Invalid(std::string_view value, std::string_view name, std::string_view reason) {
  return "invalid value " + textutil::Quote(value) + " for flag -" + std::string(name) + ": " +
         std::string(reason);
}

// Reads an integer value in [low, high]; on failure fills *message.
bool ReadInt(std::string_view value, std::string_view name, int64_t low, int64_t high,
             std::string_view range_text, int64_t* out, std::string* message) {
  int64_t number = 0;
  const textutil::NumberStatus status = textutil::ParseInt64Prefixed(value, &number);
  if (status != textutil::NumberStatus::kOk) {
    *message = Invalid(value, name,
                       status == textutil::NumberStatus::kRange ? "value out of range"
                                                                : "parse error");
    return false;
  }
  if (number < low || number > high) {
    *message = Invalid(value, name, range_text);
    return false;
  }
  *out = number;
  return true;
}

// "I/N" with 0 <= I < N.
bool ReadShard(std::string_view value, int64_t* index, int64_t* count) {
  const size_t slash = value.find('/');
  if (slash == std::string_view::npos) return false;
  int64_t i = 0, n = 0;
  if (textutil::ParseInt64(value.substr(0, slash), &i) != textutil::NumberStatus::kOk ||
      textutil::ParseInt64(value.substr(slash + 1), &n) != textutil::NumberStatus::kOk) {
    return false;
  }
  if (n < 1 || i < 0 || i >= n) return false;
  *index = i;
  *count = n;
  return true;
}

// Sets one option from its value; false with *message on a refusal.
bool SetOption(const FlagDef& flag, std::string_view value, MatchOptions* options,
               std::string* message) {
  const std::string_view name = flag.name;
  if (flag.kind == Kind::kText) {
    options->*flag.text = value;
  } else if (name == "summary") {
    options->summary.emplace_back(value);
  } else if (name == "games") {
    return ReadInt(value, name, 0, INT64_MAX / 4, "must be 0 or more", &options->games, message);
  } else if (name == "size") {
    return ReadInt(value, name, 2, kMaxBoardSize, "must be 2 to 25", &options->size, message);
  } else if (name == "handicap") {
    // Checked against the board size once every option is read.
    return ReadInt(value, name, 0, INT64_MAX, "must be 0 or more", &options->handicap, message);
  } else if (name == "max-moves") {
    return ReadInt(value, name, 0, INT64_MAX / 4, "must be 0 or more", &options->max_moves,
                   message);
  } else if (name == "threads") {
    return ReadInt(value, name, 1, 256, "must be 1 to 256", &options->threads, message);
  } else if (name == "komi") {
    double komi = 0;
    const textutil::NumberStatus status = textutil::ParseFloat64(value, &komi);
    if (status != textutil::NumberStatus::kOk || !std::isfinite(komi) ||
        std::fabs(komi) > 1000) {
      *message = Invalid(value, name,
                         status == textutil::NumberStatus::kSyntax ? "parse error"
                                                                   : "value out of range");
      return false;
    }
    options->komi = komi;
  } else if (name == "move-time") {
    if (!ParseDuration(value, &options->move_time)) {
      *message = Invalid(value, name, "want a duration from 1ms to 24h, such as 30s or 500ms");
      return false;
    }
  } else if (name == "shard") {
    if (!ReadShard(value, &options->shard_index, &options->shard_count)) {
      *message = Invalid(value, name, "want I/N with 0 <= I < N");
      return false;
    }
  } else if (name == "alternate") {
    if (value == "true" || value == "1") {
      options->alternate = true;
    } else if (value == "false" || value == "0") {
      options->alternate = false;
    } else {
      *message = Invalid(value, name, "parse error");
      return false;
    }
  }
  return true;
}

// The checks that need several options at once.
bool CheckTogether(const MatchOptions& options, std::string* message) {
  if (!options.summary.empty()) return true;
  if (options.black.empty() || options.white.empty()) {
    *message = "-black and -white are required";
    return false;
  }
  if (options.handicap != 0) {
    const int64_t most = MaxFixedHandicap(options.size);
    if (options.handicap < 2 || options.handicap > most) {
      const std::string board = std::to_string(options.size) + "x" + std::to_string(options.size);
      *message = Invalid(std::to_string(options.handicap), "handicap",
                         most == 0 ? "GTP's fixed_handicap allows no handicap on " + board
                                   : "GTP's fixed_handicap allows 2 to " + std::to_string(most) +
                                         " stones on " + board);
      return false;
    }
    if (!options.openings.empty()) {
      *message = "-handicap cannot be combined with -openings";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseDuration(std::string_view text, std::chrono::milliseconds* out) {
  if (text.empty()) return false;
  double total_ms = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t digits_end = at;
    while (digits_end < text.size() &&
           ((text[digits_end] >= '0' && text[digits_end] <= '9') || text[digits_end] == '.')) {
      ++digits_end;
    }
    size_t unit_end = digits_end;
    while (unit_end < text.size() && text[unit_end] >= 'a' && text[unit_end] <= 'z') ++unit_end;
    double number = 0;
    if (digits_end == at ||
        textutil::ParseFloat64(text.substr(at, digits_end - at), &number) !=
            textutil::NumberStatus::kOk) {
      return false;
    }
    const std::string_view unit = text.substr(digits_end, unit_end - digits_end);
    double scale = 0;
    if (unit == "ms") {
      scale = 1;
    } else if (unit == "s") {
      scale = 1000;
    } else if (unit == "m") {
      scale = 60 * 1000;
    } else if (unit == "h") {
      scale = 3600 * 1000;
    } else {
      return false;
    }
    total_ms += number * scale;
    if (!(total_ms <= 24.0 * 3600 * 1000)) return false;  // NaN too
    at = unit_end;
  }
  if (total_ms < 1) return false;
  *out = std::chrono::milliseconds(static_cast<int64_t>(std::llround(total_ms)));
  return true;
}

std::string MatchUsage(std::string_view program) {
  std::string out = "Usage: ";
  out.append(program);
  out += " -black CMD -white CMD [options]\n       ";
  out.append(program);
  out +=
      " -summary FILE...\n"
      "Plays games between two GTP engines, keeps each game as an SGF record and a\n"
      "JSON line, and prints a table of who is stronger. Every game starts fresh\n"
      "engines and ends them when it is over. Ctrl-C ends the games in play as Void.\n"
      "\n"
      "Options:\n";
  for (const FlagDef& flag : kFlags) {
    out += "  -";
    out.append(flag.name);
    if (!flag.value_name.empty()) {
      out += ' ';
      out.append(flag.value_name);
    }
    out += "\n    \t";
    out.append(flag.description);
    if (!flag.shown_default.empty()) {
      out += " (default ";
      out.append(flag.shown_default);
      out += ')';
    }
    out += '\n';
  }
  return out;
}

ParsedOptions ParseMatchOptions(std::span<const std::string_view> args) {
  ParsedOptions parsed;
  MatchOptions& options = parsed.options;
  std::string message;

  size_t next = 1;
  while (next < args.size()) {
    const std::string_view arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;  // "-" alone is no option
    size_t hyphens = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) {  // "--" ends the options
        ++next;
        break;
      }
      hyphens = 2;
    }
    std::string_view name = arg.substr(hyphens);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Refuse("bad flag syntax: " + std::string(arg));
    }
    ++next;

    bool has_value = false;
    std::string_view value;
    if (const size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }

    const FlagDef* flag = FindFlag(name);
    if (flag == nullptr) {
      if (name == "h" || name == "help") {
        parsed.action = Action::kHelp;
        return parsed;
      }
      return Refuse("flag provided but not defined: -" + std::string(name));
    }
    if (flag->kind == Kind::kBool && !has_value) {
      value = "true";
      has_value = true;
    }
    if (!has_value) {
      if (next >= args.size()) return Refuse("flag needs an argument: -" + std::string(name));
      value = args[next++];  // whatever it looks like
    }
    if (!SetOption(*flag, value, &options, &message)) return Refuse(message);
  }

  // The words after the options: more results files for -summary.
  for (; next < args.size(); ++next) {
    if (options.summary.empty()) {
      return Refuse("unexpected argument " + textutil::Quote(args[next]));
    }
    options.summary.emplace_back(args[next]);
  }
  if (!CheckTogether(options, &message)) return Refuse(message);
  parsed.action = options.summary.empty() ? Action::kPlay : Action::kSummary;
  return parsed;
}

}  // namespace botwire::match
