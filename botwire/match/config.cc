#include "botwire/match/config.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <string_view>
#include <utility>

#include "base/file_read.h"
#include "botwire/match/game/outcome.h"
#include "botwire/match/options.h"
#include "textutil/quote.h"

namespace botwire::match {
namespace {

// In the file's order: the values go to the options in it.
using Json = nlohmann::ordered_json;

// A key of the file as a message names it: as it is when it is made of
// letters, digits, "_", "-" and "."; quoted otherwise, with its control
// characters escaped.
std::string KeyText(const std::string& key) {
  for (const char c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') {
      return textutil::Quote(key);
    }
  }
  return key.empty() ? textutil::Quote(key) : key;
}

// Reads one file; `path` names it in every message.
class ConfigReader {
 public:
  ConfigReader(const std::string& path, std::vector<ConfigValue>* values)
      : path_(path), values_(values) {}

  Error Read(const Json& top) {
    if (!top.is_object()) return Refuse("", "not a JSON object");
    for (const auto& [key, value] : top.items()) {
      if (key == "engines") {
        if (Error read = Engines(value); !read.ok()) return read;
        continue;
      }
      if (Error read = Option(key, value); !read.ok()) return read;
    }
    return Error();
  }

 private:
  Error Refuse(const std::string& where, std::string_view text) const {
    std::string message = "-config " + path_ + ": ";
    if (!where.empty()) message += where + ": ";
    message.append(text);
    return Error::Failure(ErrorCode::kRefused, std::move(message));
  }

  void Add(std::string option, std::string value, std::string shown, std::string where,
           bool of_engine) {
    values_->push_back(
        {std::move(option), std::move(value), std::move(shown), std::move(where), of_engine});
  }

  // A value of an option with one value: a text, or a number as the
  // command line writes it.
  static bool ValueText(const Json& value, std::string* text) {
    if (value.is_string()) {
      *text = value.get<std::string>();
    } else if (value.is_number_integer()) {
      *text = value.is_number_unsigned() ? std::to_string(value.get<uint64_t>())
                                         : std::to_string(value.get<int64_t>());
    } else if (value.is_number_float()) {
      *text = game::ShortestDecimal(value.get<double>());
    } else {
      return false;
    }
    return true;
  }

  static bool IsListOfStrings(const Json& value) {
    if (!value.is_array()) return false;
    for (const Json& each : value) {
      if (!each.is_string()) return false;
    }
    return true;
  }

  // A top-level key: an option by its name.
  Error Option(const std::string& key, const Json& value) {
    if (key == "config") return Refuse(key, "no such option (no file names another)");
    std::string text;
    switch (MatchOptionShape(key)) {
      case OptionShape::kUndefined:
        return Refuse(KeyText(key), "no such option");
      case OptionShape::kSwitch:
        if (!value.is_boolean()) return Refuse(key, "not true or false");
        text = value.get<bool>() ? "true" : "false";
        Add(key, text, text, key, false);
        return Error();
      case OptionShape::kValue:
        if (!ValueText(value, &text)) return Refuse(key, "not a text or a number");
        Add(key, text, text, key, false);
        return Error();
      case OptionShape::kList:
        if (!IsListOfStrings(value)) return Refuse(key, "not a list of strings");
        for (size_t i = 0; i < value.size(); ++i) {
          text = value[i].get<std::string>();
          Add(key, text, text, key + "[" + std::to_string(i) + "]", false);
        }
        return Error();
    }
    return Error();
  }

  Error Engines(const Json& engines) {
    if (!engines.is_array()) return Refuse("engines", "not a list of objects");
    for (size_t i = 0; i < engines.size(); ++i) {
      if (Error read = Engine(engines[i], "engines[" + std::to_string(i) + "]"); !read.ok()) {
        return read;
      }
    }
    return Error();
  }

  // One engine object: its -engine NAME=CMD first, then its own settings.
  Error Engine(const Json& engine, const std::string& where) {
    if (!engine.is_object()) return Refuse(where, "not an object");
    for (const auto& [key, value] : engine.items()) {
      if (key != "name" && key != "command" && key != "time" && key != "gtp" && key != "dir" &&
          key != "env") {
        return Refuse(where + "." + KeyText(key), "unknown key");
      }
      if (key == "gtp") {
        if (!IsListOfStrings(value)) return Refuse(where + ".gtp", "not a list of strings");
      } else if (key == "env") {
        if (!value.is_object()) return Refuse(where + ".env", "not an object of strings");
        for (const auto& [var, text] : value.items()) {
          if (!text.is_string()) return Refuse(where + ".env." + KeyText(var), "not a string");
        }
      } else if (!value.is_string()) {
        return Refuse(where + "." + key, "not a string");
      }
    }
    for (const char* required : {"name", "command"}) {
      if (!engine.contains(required)) {
        return Refuse(where, "no \"" + std::string(required) + "\"");
      }
    }
    const std::string name = engine["name"].get<std::string>();
    if (name.empty() || name.find('=') != std::string::npos) {
      return Refuse(where + ".name", "empty or holds \"=\"");
    }
    const std::string command = engine["command"].get<std::string>();
    Add("engine", name + "=" + command, command, where + ".command", true);
    if (engine.contains("time")) {
      const std::string time = engine["time"].get<std::string>();
      Add("engine-time", name + "=" + time, time, where + ".time", true);
    }
    if (engine.contains("gtp")) {
      const Json& gtp = engine["gtp"];
      for (size_t i = 0; i < gtp.size(); ++i) {
        const std::string command_text = gtp[i].get<std::string>();
        Add("engine-gtp", name + "=" + command_text, command_text,
            where + ".gtp[" + std::to_string(i) + "]", true);
      }
    }
    if (engine.contains("dir")) {
      const std::string dir = engine["dir"].get<std::string>();
      Add("engine-dir", name + "=" + dir, dir, where + ".dir", true);
    }
    if (engine.contains("env")) {
      for (const auto& [var, text] : engine["env"].items()) {
        const std::string entry = var + "=" + text.get<std::string>();
        Add("engine-env", name + "=" + entry, entry, where + ".env." + KeyText(var), true);
      }
    }
    return Error();
  }

  const std::string& path_;
  std::vector<ConfigValue>* const values_;
};

}  // namespace

Error ReadMatchConfig(const std::string& path, std::vector<ConfigValue>* values) {
  values->clear();
  std::string text;
  if (Error read = ReadWholeFile(path, kMaxConfigBytes, &text); !read.ok()) {
    return Error::Failure(ErrorCode::kRefused, "-config " + path + ": " + read.text());
  }
  Json top;
  try {
    top = Json::parse(text);
  } catch (const Json::exception& e) {
    // nlohmann's message after its "[json.exception.parse_error.101] ".
    std::string_view what = e.what();
    const size_t bracket = what.find("] ");
    if (bracket != std::string_view::npos) what.remove_prefix(bracket + 2);
    return Error::Failure(ErrorCode::kRefused,
                          "-config " + path + ": not JSON: " + std::string(what));
  }
  return ConfigReader(path, values).Read(top);
}

}  // namespace botwire::match
