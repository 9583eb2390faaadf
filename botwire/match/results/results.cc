#include "botwire/match/results/results.h"

#include <time.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <variant>
#include <nlohmann/json.hpp>

#include "botwire/match/results/fnv.h"

namespace botwire::match::results {
namespace {

using Json = nlohmann::ordered_json;

// Dumps `value` as one line. The replacing handler turns each byte of a
// text that is not valid UTF-8 into U+FFFD instead of throwing. Nothing
// else in a dump throws but a failed allocation, which ends the program
// anyway.
std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

double Millis(double seconds) { return std::round(seconds * 1000) / 1000; }

// The settings line's object: one entry per row of the options' table
// that has a key.
Json SettingsOf(const Settings& settings) {
  Json s = Json::object();
  for (const Setting& setting : settings) {
    std::visit([&](const auto& value) { s[std::string(setting.key)] = value; }, setting.value);
  }
  return s;
}

// Parses without exceptions: a discarded value on any syntax error.
Json Parse(std::string_view line) { return Json::parse(line, nullptr, false); }

// The settings that neither make nor tell apart a match: a shard is a part
// of one, and a larger game count extends it.
bool OutsideIdentity(const std::string& key) {
  return key == "id" || key == "games" || key == "shard";
}

std::string IdentityOf(const Json& settings) {
  Json kept = Json::object();
  for (const auto& [key, value] : settings.items()) {
    if (!OutsideIdentity(key)) kept[key] = value;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%012" PRIx64, Fnv1a(Dump(kept)) >> 16);
  return buf;
}

std::string Hex64(uint64_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, value);
  return buf;
}

// Sixteen hex digits; false for anything else.
bool ReadHex64(const std::string& text, uint64_t* out) {
  if (text.size() != 16) return false;
  uint64_t value = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  *out = value;
  return true;
}

// Typed field readers that leave *out alone when the field is missing or
// of another type.
void Read(const Json& object, const char* key, std::string* out) {
  const auto it = object.find(key);
  if (it != object.end() && it->is_string()) *out = it->get_ref<const std::string&>();
}

void Read(const Json& object, const char* key, int64_t* out) {
  const auto it = object.find(key);
  if (it != object.end() && it->is_number_integer()) *out = it->get<int64_t>();
}

void Read(const Json& object, const char* key, double* out) {
  const auto it = object.find(key);
  if (it != object.end() && it->is_number()) *out = it->get<double>();
}

Json SideJson(const game::EngineSide& side) {
  Json j;
  j["engine"] = side.engine;
  if (!side.alias.empty()) j["alias"] = side.alias;
  j["command"] = side.command;
  j["name"] = side.name;
  j["version"] = side.version;
  j["genmoves"] = side.genmoves;
  j["move-time-mean"] = Millis(side.move_seconds_mean);
  j["move-time-max"] = Millis(side.move_seconds_max);
  j["cpu"] = Millis(side.cpu_seconds);
  j["move-cpu"] = Millis(side.move_cpu_seconds);
  if (side.timed) {
    j["time-used"] = Millis(side.time_used);
    j["time-left"] = Millis(side.time_left);
    j["clock"] = side.clock;
  }
  if (!side.own_time.empty()) j["own-time"] = side.own_time;
  return j;
}

void ReadSide(const Json& object, const char* key, game::EngineSide* side) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_object()) return;
  Read(*it, "engine", &side->engine);
  Read(*it, "alias", &side->alias);
  Read(*it, "command", &side->command);
  Read(*it, "name", &side->name);
  Read(*it, "version", &side->version);
  Read(*it, "genmoves", &side->genmoves);
  Read(*it, "move-time-mean", &side->move_seconds_mean);
  Read(*it, "move-time-max", &side->move_seconds_max);
  Read(*it, "cpu", &side->cpu_seconds);
  Read(*it, "move-cpu", &side->move_cpu_seconds);
  side->timed = it->contains("time-used");
  Read(*it, "time-used", &side->time_used);
  Read(*it, "time-left", &side->time_left);
  Read(*it, "clock", &side->clock);
  Read(*it, "own-time", &side->own_time);
}

// Twelve lowercase hex digits: record names are made of it.
bool IsIdentity(const Json& id) {
  if (!id.is_string()) return false;
  const std::string& text = id.get_ref<const std::string&>();
  if (text.size() != 12) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A settings line: an object whose "match" is an object, with an identity
// or none (a file of an earlier version).
bool IsSettings(const Json& parsed) {
  if (!parsed.is_object()) return false;
  const auto it = parsed.find("match");
  if (it == parsed.end() || !it->is_object()) return false;
  const auto id = it->find("id");
  return id == it->end() || IsIdentity(*id);
}

// The game of a parsed line; false when it is none (see ParseGameLine).
bool GameOf(const Json& parsed, game::GameOutcome* outcome) {
  if (!parsed.is_object()) return false;
  game::GameOutcome o;
  Read(parsed, "game", &o.game);
  std::string reason, winner;
  Read(parsed, "result", &o.result);
  Read(parsed, "reason", &reason);
  if (o.game < 1 || o.result.empty() || !game::ReasonOfText(reason, &o.reason)) return false;
  Read(parsed, "winner", &winner);
  o.winner = winner == "B" ? 1 : winner == "W" ? -1 : 0;
  Read(parsed, "detail", &o.detail);
  Read(parsed, "moves", &o.moves);
  std::string moves_hash;
  Read(parsed, "moves-hash", &moves_hash);
  if (!ReadHex64(moves_hash, &o.moves_hash)) o.moves_hash = 0;
  ReadSide(parsed, "black", &o.black);
  ReadSide(parsed, "white", &o.white);
  if (const auto it = parsed.find("referee"); it != parsed.end() && it->is_object()) {
    Read(*it, "command", &o.referee_command);
    Read(*it, "name", &o.referee_name);
    Read(*it, "version", &o.referee_version);
  }
  Read(parsed, "started", &o.started);
  Read(parsed, "duration", &o.seconds);
  Read(parsed, "record", &o.record);
  Read(parsed, "pairing", &o.pairing);
  if (const auto it = parsed.find("sprt"); it != parsed.end() && it->is_object()) {
    Read(*it, "state", &o.sprt_state);
    Read(*it, "llr", &o.sprt_llr);
  }
  *outcome = std::move(o);
  return true;
}

}  // namespace

std::string MatchIdentity(const Settings& settings) { return IdentityOf(SettingsOf(settings)); }

std::string FormatSettingsLine(const Settings& settings) {
  return FormatSettingsLine(settings, MatchIdentity(settings));
}

std::string FormatSettingsLine(const Settings& settings, std::string_view id) {
  Json object;
  object["id"] = std::string(id);
  const Json rest = SettingsOf(settings);
  for (const auto& [key, value] : rest.items()) object[key] = value;
  Json line;
  line["match"] = std::move(object);
  return Dump(line) + "\n";
}

bool IsSettingsLine(std::string_view line) { return IsSettings(Parse(line)); }

bool ReadSettingsLine(std::string_view line, SettingsInfo* info) {
  const Json parsed = Parse(line);
  if (!IsSettings(parsed)) return false;
  const Json& settings = parsed["match"];
  SettingsInfo read;
  Read(settings, "id", &read.id);
  if (read.id.empty()) read.id = IdentityOf(settings);
  Read(settings, "games", &read.games);
  for (const auto& [key, value] : settings.items()) {
    if (key == "id" || key == "shard") continue;
    if ((value.is_string() && value.get_ref<const std::string&>().empty()) ||
        (value.is_boolean() && !value.get<bool>())) {
      continue;
    }
    if (!read.described.empty()) read.described += ' ';
    read.described += "-" + key + " " + Dump(value);
  }
  *info = std::move(read);
  return true;
}

bool SameSettings(std::string_view line, const Settings& settings, std::string* difference) {
  const Json parsed = Parse(line);
  if (!IsSettings(parsed)) {
    *difference = "no settings line";
    return false;
  }
  const Json& there = parsed["match"];
  const Json here = SettingsOf(settings);
  auto differs = [difference](const std::string& key, const Json* there, const Json* here) {
    *difference = "-" + key + " " + (there == nullptr ? "nothing" : Dump(*there)) + " there, " +
                  (here == nullptr ? "nothing" : Dump(*here)) + " here";
    return false;
  };
  for (const auto& [key, value] : here.items()) {
    const auto it = there.find(key);
    if (it == there.end()) return differs(key, nullptr, &value);
    if (*it == value) continue;
    // A match may be extended: more games, the same identity.
    if (key == "games" && it->is_number_integer() && value.is_number_integer() &&
        it->get<int64_t>() <= value.get<int64_t>()) {
      continue;
    }
    return differs(key, &*it, &value);
  }
  for (const auto& [key, value] : there.items()) {
    if (key != "id" && !here.contains(key)) return differs(key, &value, nullptr);
  }
  return true;
}

std::string FormatGameLine(const game::GameOutcome& o) {
  Json line;
  line["game"] = o.game;
  if (o.pairing != 0) line["pairing"] = o.pairing;
  line["result"] = o.result;
  line["winner"] = o.winner == 1 ? "B" : o.winner == -1 ? "W" : "";
  line["reason"] = std::string(game::ReasonText(o.reason));
  line["detail"] = o.detail;
  line["moves"] = o.moves;
  line["moves-hash"] = Hex64(o.moves_hash);
  line["black"] = SideJson(o.black);
  line["white"] = SideJson(o.white);
  if (!o.referee_command.empty()) {
    line["referee"] = {{"command", o.referee_command},
                       {"name", o.referee_name},
                       {"version", o.referee_version}};
  }
  line["started"] = o.started;
  line["duration"] = Millis(o.seconds);
  line["record"] = o.record;
  if (!o.sprt_state.empty()) {
    line["sprt"] = {{"llr", std::isfinite(o.sprt_llr) ? Json(o.sprt_llr) : Json(nullptr)},
                    {"state", o.sprt_state}};
  }
  return Dump(line) + "\n";
}

bool ParseGameLine(std::string_view line, game::GameOutcome* outcome) {
  return GameOf(Parse(line), outcome);
}

LineKind ReadResultsLine(std::string_view line, game::GameOutcome* outcome) {
  const Json parsed = Parse(line);
  if (IsSettings(parsed)) return LineKind::kSettings;
  return GameOf(parsed, outcome) ? LineKind::kGame : LineKind::kOther;
}

std::vector<game::GameOutcome> LatestGames(const std::vector<game::GameOutcome>& lines) {
  std::map<int64_t, const game::GameOutcome*> last;
  for (const game::GameOutcome& line : lines) last[line.game] = &line;
  std::vector<game::GameOutcome> games;
  for (const auto& [game, outcome] : last) games.push_back(*outcome);
  return games;
}

}  // namespace botwire::match::results
