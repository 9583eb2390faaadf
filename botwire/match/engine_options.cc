#include "botwire/match/engine_options.h"

#include <errno.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/errno_text.h"
#include "botwire/match/game/time_control.h"
#include "botwire/supervise/engine_marker.h"
#include "textutil/quote.h"

namespace botwire::match {
namespace {

// The NAME and VALUE of a per-engine option's "NAME=VALUE", both not
// empty; `want` is the reason otherwise ("want NAME=CLOCK").
bool SplitEngineValue(std::string_view text, std::string_view want, std::string_view* name,
                      std::string_view* value, std::string* reason) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0 || eq + 1 == text.size()) {
    *reason = want;
    return false;
  }
  *name = text.substr(0, eq);
  *value = text.substr(eq + 1);
  return true;
}

// The own settings of engine `name`, added when it has none yet; `option`
// and `text` name it in the parser's messages.
game::PlayerSetup* OwnOf(MatchOptions* o, std::string_view name, std::string_view option,
                         std::string_view text) {
  for (MatchOptions::EngineOwn& own : o->own) {
    if (own.engine == name) return &own.setup;
  }
  o->own.push_back({std::string(name),
                    "-" + std::string(option) + " " + textutil::Quote(text), {}});
  return &o->own.back().setup;
}

// Whether `text` can go to an engine, or into a record, as one line.
bool OneLine(std::string_view text) {
  return text.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

}  // namespace

std::vector<std::string> EngineNames(const MatchOptions& o) {
  if (o.engines.empty()) return {"1", "2"};
  std::vector<std::string> names;
  for (const NamedEngine& e : o.engines) names.push_back(e.name);
  return names;
}

results::SettingValue OwnSetting(const MatchOptions& o,
                                 void (*values)(const game::PlayerSetup& own,
                                                std::vector<std::string>* out)) {
  std::vector<std::string> setting;
  for (const std::string& name : EngineNames(o)) {
    for (const MatchOptions::EngineOwn& own : o.own) {
      if (own.engine != name) continue;
      std::vector<std::string> each;
      values(own.setup, &each);
      for (const std::string& value : each) setting.push_back(name + "=" + value);
    }
  }
  return setting;
}

bool ReadEngineDir(std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
  std::string_view name, dir;
  if (!SplitEngineValue(*v, "want NAME=DIR", &name, &dir, reason)) return false;
  const std::string path(dir);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *reason = "no directory " + textutil::Quote(path) + ": " + ErrnoText(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *reason = textutil::Quote(path) + " is no directory";
    return false;
  }
  OwnOf(o, name, "engine-dir", *v)->dir = path;
  return true;
}

bool ReadEngineEnv(std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
  std::string_view name, entry;
  if (!SplitEngineValue(*v, "want NAME=VAR=VALUE", &name, &entry, reason)) return false;
  // A variable's name is not empty and holds no "="; its value may be
  // empty. The environment holds no NUL byte.
  const size_t eq = entry.find('=');
  if (eq == std::string_view::npos || eq == 0 || entry.find('\0') != std::string_view::npos) {
    *reason = "want NAME=VAR=VALUE";
    return false;
  }
  const std::string_view var = entry.substr(0, eq);
  if (var == supervise::kMarkerVariable) {
    // The mark by which the match finds what its engines leave running.
    *reason = std::string(var) + " is the match's own";
    return false;
  }
  // A later value of a variable replaces the earlier one.
  std::vector<std::string>& env = OwnOf(o, name, "engine-env", *v)->env;
  std::erase_if(env, [var](const std::string& e) { return e.substr(0, e.find('=')) == var; });
  env.emplace_back(entry);
  return true;
}

bool ReadEngineGtp(std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
  std::string_view name, command;
  if (!SplitEngineValue(*v, "want NAME=COMMAND", &name, &command, reason)) return false;
  if (!OneLine(command)) {
    *reason = "a GTP command is one line";
    return false;
  }
  if (command.find_first_not_of(" \t") == std::string_view::npos) {
    *reason = "want NAME=COMMAND";
    return false;
  }
  OwnOf(o, name, "engine-gtp", *v)->gtp.emplace_back(command);
  return true;
}

bool ReadEngineName(std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
  std::string_view name, text;
  if (!SplitEngineValue(*v, "want NAME=TEXT", &name, &text, reason)) return false;
  if (!OneLine(text)) {
    *reason = "a name is one line";
    return false;
  }
  OwnOf(o, name, "engine-name", *v)->name = text;
  return true;
}

bool ReadEngineTime(std::optional<std::string_view> v, MatchOptions* o, std::string* reason) {
  std::string_view name, clock;
  if (!SplitEngineValue(*v, "want NAME=CLOCK", &name, &clock, reason)) return false;
  game::TimeControl tc;
  if (!game::ParseTimeControl(clock, &tc, reason)) return false;
  OwnOf(o, name, "engine-time", *v)->time = tc;
  return true;
}

}  // namespace botwire::match
