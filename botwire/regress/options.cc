#include "botwire/regress/options.h"

#include <thread>

#include "textutil/time_text.h"
#include "textutil/flags.h"
#include "textutil/number.h"
#include "textutil/quote.h"

namespace botwire::regress {
namespace {

enum class Kind { kText, kInt, kBool, kDuration, kList };

struct FlagDef {
  std::string_view name;
  Kind kind;
  std::string_view value_name;
  std::string_view description;
  std::string_view shown_default;
  std::string RegressOptions::*text = nullptr;  // kText
};

// Sorted by name: the usage listing follows this order.
constexpr FlagDef kFlags[] = {
    {"command-time", Kind::kDuration, "D",
     "a command without an answer in D is a timeout, and its engine is ended", "60s"},
    {"engine", Kind::kText, "CMD", "command line of the engine (required)", "",
     &RegressOptions::engine},
    {"ignore-case", Kind::kBool, "", "match expectations without regard to case", ""},
    {"junit", Kind::kText, "FILE", "write a JUnit XML report", "", &RegressOptions::junit},
    {"only", Kind::kList, "LIST", "report only these tests, e.g. 101,203-210", ""},
    {"report", Kind::kText, "DIR",
     "write an HTML page per file and an index, drawing the position of each unexpected result",
     "", &RegressOptions::report},
    {"results", Kind::kText, "FILE",
     "one JSON line per test; read back to start the longest files first", "",
     &RegressOptions::results},
    {"threads", Kind::kInt, "N", "files run at once", "the number of cores"},
    {"version", Kind::kBool, "", "print the version and exit", ""},
};

const FlagDef* FindFlag(std::string_view name) {
  for (const FlagDef& flag : kFlags) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

ParsedRegressOptions Refuse(std::string message) {
  ParsedRegressOptions parsed;
  parsed.action = RegressAction::kRefuse;
  parsed.message = std::move(message);
  return parsed;
}

bool ReadBool(std::string_view value, bool* out) {
  if (value == "true" || value == "1") {
    *out = true;
  } else if (value == "false" || value == "0") {
    *out = false;
  } else {
    return false;
  }
  return true;
}

// Sets one option from its value; false with *message on a refusal.
bool SetOption(const FlagDef& flag, std::string_view value, RegressOptions* options,
               bool* version, std::string* message) {
  switch (flag.kind) {
    case Kind::kText:
      options->*flag.text = value;
      return true;
    case Kind::kInt: {
      int64_t n = 0;
      const textutil::NumberStatus status = textutil::ParseInt64(value, &n);
      if (status != textutil::NumberStatus::kOk || n < 1 || n > 1024) {
        *message = textutil::FlagValueMessage(value, flag.name,
                           status == textutil::NumberStatus::kSyntax ? "parse error"
                                                                     : "must be 1 to 1024");
        return false;
      }
      options->threads = n;
      return true;
    }
    case Kind::kBool: {
      bool b = false;
      if (!ReadBool(value, &b)) {
        *message = textutil::FlagValueMessage(value, flag.name, "parse error");
        return false;
      }
      if (flag.name == "version") {
        *version = b;
      } else {
        options->ignore_case = b;
      }
      return true;
    }
    case Kind::kDuration:
      if (!textutil::ParseDuration(value, &options->command_time)) {
        *message = textutil::FlagValueMessage(value, flag.name,
                                              "want a duration from 1ms to 24h, such as 30s");
        return false;
      }
      return true;
    case Kind::kList:
      if (!ParseTestList(value, &options->only)) {
        *message = textutil::FlagValueMessage(value, flag.name,
                                              "want test numbers and ranges, such as 101,203-210");
        return false;
      }
      return true;
  }
  return false;
}

}  // namespace

bool ParseTestList(std::string_view text, std::set<int64_t>* out) {
  constexpr int64_t kMostNumbers = 100000;
  std::set<int64_t> numbers;
  int64_t count = 0;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    int64_t low = 0, high = 0;
    const size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
      if (textutil::ParseInt64(item, &low) != textutil::NumberStatus::kOk) return false;
      high = low;
    } else if (textutil::ParseInt64(item.substr(0, dash), &low) != textutil::NumberStatus::kOk ||
               textutil::ParseInt64(item.substr(dash + 1), &high) != textutil::NumberStatus::kOk) {
      return false;
    }
    // Digits only: ParseInt64 takes a sign, which a list has no use for.
    for (char c : item) {
      if (c != '-' && (c < '0' || c > '9')) return false;
    }
    if (low < 1 || high < low || high - low >= kMostNumbers - count) return false;
    count += high - low + 1;
    for (int64_t n = low; n <= high; ++n) numbers.insert(n);
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  *out = std::move(numbers);
  return true;
}

std::string RegressUsage(std::string_view program) {
  std::string out = "Usage: ";
  out.append(program);
  out +=
      " -engine CMD [options] FILE.tst...\n"
      "Runs GTP regression suites: each FILE.tst by a fresh engine of its own,\n"
      "started in the file's directory; each numbered command is a test, checked\n"
      "against the \"#? [PATTERN]\" line after it. Exit status 0 when every test\n"
      "passed or failed as expected, 1 when any did not, 2 on bad options.\n"
      "\n"
      "Options:\n";
  for (const FlagDef& flag : kFlags) {
    out += textutil::FlagUsageEntry(flag.name, flag.value_name, flag.description,
                                    flag.shown_default);
  }
  return out;
}

ParsedRegressOptions ParseRegressOptions(std::span<const std::string_view> args) {
  ParsedRegressOptions parsed;
  RegressOptions& options = parsed.options;
  std::string message;
  bool version = false;

  const textutil::FlagSplit split = textutil::SplitFlags(
      args,
      [](std::string_view name) {
        const FlagDef* flag = FindFlag(name);
        if (flag == nullptr) return textutil::FlagArity::kUndefined;
        return flag->kind == Kind::kBool ? textutil::FlagArity::kSwitch
                                         : textutil::FlagArity::kValue;
      },
      [&](std::string_view name, std::optional<std::string_view> value) {
        return SetOption(*FindFlag(name), value.value_or("true"), &options, &version, &message);
      });
  switch (split.status) {
    case textutil::FlagSplit::kOk:
      break;
    case textutil::FlagSplit::kUndefined:
      if (split.name == "h" || split.name == "help") {
        parsed.action = RegressAction::kHelp;
        return parsed;
      }
      return Refuse(textutil::FlagSplitMessage(split));
    case textutil::FlagSplit::kBadSyntax:
    case textutil::FlagSplit::kNeedsValue:
      return Refuse(textutil::FlagSplitMessage(split));
    case textutil::FlagSplit::kRefused:
      return Refuse(message);
  }
  const size_t next = split.rest;
  if (version) {
    parsed.action = RegressAction::kVersion;
    return parsed;
  }
  for (size_t i = next; i < args.size(); ++i) options.files.emplace_back(args[i]);
  if (options.engine.empty()) return Refuse("-engine is required");
  if (options.files.empty()) return Refuse("no .tst file given");
  if (options.threads == 0) {
    const unsigned cores = std::thread::hardware_concurrency();
    options.threads = cores == 0 ? 1 : cores;
  }
  parsed.action = RegressAction::kRun;
  return parsed;
}

}  // namespace botwire::regress
