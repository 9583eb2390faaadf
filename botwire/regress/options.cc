#include "botwire/regress/options.h"

#include <optional>
#include <string>
#include <thread>

#include "base/error.h"
#include "textutil/flags.h"
#include "textutil/number.h"
#include "textutil/time_text.h"

namespace botwire::regress {
namespace {

// What the flags write: the run's options, and -version, which is no
// option of a run.
struct Target {
  RegressOptions options;
  bool version = false;
};

// The readers of the values below each take the flag's name (for the
// message) and its value, and write only the field they are given. A value
// refused is kRefused, with the message "invalid value ..." of every flag.
botwire::Error Refused(std::string_view value, std::string_view name, std::string_view reason) {
  return botwire::Error::Failure(botwire::ErrorCode::kRefused,
                                 textutil::FlagValueMessage(value, name, reason));
}

botwire::Error ReadText(std::string_view value, std::string* out) {
  *out = value;
  return botwire::Error();
}

botwire::Error ReadCount(std::string_view name, std::string_view value, int64_t most,
                         int64_t* out) {
  int64_t n = 0;
  const textutil::NumberStatus status = textutil::ParseInt64(value, &n);
  if (status != textutil::NumberStatus::kOk || n < 1 || n > most) {
    return Refused(value, name,
                   status == textutil::NumberStatus::kSyntax
                       ? "parse error"
                       : "must be 1 to " + std::to_string(most));
  }
  *out = n;
  return botwire::Error();
}

botwire::Error ReadSwitch(std::string_view name, std::string_view value, bool* out) {
  if (value == "true" || value == "1") {
    *out = true;
  } else if (value == "false" || value == "0") {
    *out = false;
  } else {
    return Refused(value, name, "parse error");
  }
  return botwire::Error();
}

botwire::Error ReadTime(std::string_view name, std::string_view value,
                        std::chrono::milliseconds* out) {
  if (!textutil::ParseDuration(value, out)) {
    return Refused(value, name, "want a duration from 1ms to 24h, such as 30s");
  }
  return botwire::Error();
}

botwire::Error ReadList(std::string_view name, std::string_view value, std::set<int64_t>* out) {
  if (!ParseTestList(value, out)) {
    return Refused(value, name, "want test numbers and ranges, such as 101,203-210");
  }
  return botwire::Error();
}

struct FlagDef {
  std::string_view name;
  bool is_switch;  // takes no value, or "=true" / "=false"
  std::string_view value_name;
  std::string_view description;
  std::string_view shown_default;
  // Reads the value into this flag's own field of *target.
  botwire::Error (*set)(std::string_view name, std::string_view value, Target* target);
};

// Sorted by name: the usage listing follows this order.
constexpr FlagDef kFlags[] = {
    {"command-time", false, "D",
     "a command without an answer in D is a timeout, and its engine is ended", "60s",
     [](std::string_view name, std::string_view value, Target* t) {
       return ReadTime(name, value, &t->options.command_time);
     }},
    {"engine", false, "CMD", "command line of the engine (required)", "",
     [](std::string_view, std::string_view value, Target* t) {
       return ReadText(value, &t->options.engine);
     }},
    {"ignore-case", true, "", "match expectations without regard to case", "",
     [](std::string_view name, std::string_view value, Target* t) {
       return ReadSwitch(name, value, &t->options.ignore_case);
     }},
    {"junit", false, "FILE", "write a JUnit XML report", "",
     [](std::string_view, std::string_view value, Target* t) {
       return ReadText(value, &t->options.junit);
     }},
    {"only", false, "LIST", "report only these tests, e.g. 101,203-210", "",
     [](std::string_view name, std::string_view value, Target* t) {
       return ReadList(name, value, &t->options.only);
     }},
    {"report", false, "DIR",
     "write an HTML page per file and an index, drawing the position of each unexpected result",
     "",
     [](std::string_view, std::string_view value, Target* t) {
       return ReadText(value, &t->options.report);
     }},
    {"results", false, "FILE",
     "one JSON line per test; read back to start the longest files first", "",
     [](std::string_view, std::string_view value, Target* t) {
       return ReadText(value, &t->options.results);
     }},
    {"threads", false, "N", "files run at once", "the number of cores",
     [](std::string_view name, std::string_view value, Target* t) {
       return ReadCount(name, value, 1024, &t->options.threads);
     }},
    {"version", true, "", "print the version and exit", "",
     [](std::string_view name, std::string_view value, Target* t) {
       return ReadSwitch(name, value, &t->version);
     }},
};

// Returns a pointer into the static table, or null for an unknown name.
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

}  // namespace

// Reads comma-separated numbers and inclusive ranges: "101,203-210" gives 1 + 8 = 9 numbers. The
// set is built aside and moved out only at the end, so a refused list leaves *out untouched and an
// accepted one replaces what was there.
bool ParseTestList(std::string_view text, std::set<int64_t>* out) {
  constexpr int64_t kMostNumbers = 100000;
  std::set<int64_t> numbers;
  // Counts numbers as written, not as stored: "1-5,3-7" counts 10 although the set holds 7.
  int64_t count = 0;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    int64_t low = 0, high = 0;
    // Splits at the first dash, so "1-2-3" leaves "2-3" as the upper end, which is no number and
    // is refused.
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
    // Tested before the insert loop, so a huge range costs nothing. The bound is on the total:
    // "1-100000" passes as 99999 < 100000, and after it any further item fails as 0 >= 0. "5--3"
    // gets past the character check and is stopped here by high < low.
    if (low < 1 || high < low || high - low >= kMostNumbers - count) return false;
    count += high - low + 1;
    for (int64_t n = low; n <= high; ++n) numbers.insert(n);
    // A trailing comma does not end the loop: the rest is then an empty item, which is refused.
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
      "passed or failed as expected, 1 when any did not, 2 on bad options or a\n"
      "file that cannot be read or written.\n"
      "\n"
      "Options:\n";
  for (const FlagDef& flag : kFlags) {
    out += textutil::FlagUsageEntry(flag.name, flag.value_name, flag.description,
                                    flag.shown_default);
  }
  return out;
}

ParsedRegressOptions ParseRegressOptions(std::span<const std::string_view> args) {
  Target target;
  std::string message;

  const textutil::FlagSplit split = textutil::SplitFlags(
      args,
      [](std::string_view name) {
        const FlagDef* flag = FindFlag(name);
        if (flag == nullptr) return textutil::FlagArity::kUndefined;
        return flag->is_switch ? textutil::FlagArity::kSwitch : textutil::FlagArity::kValue;
      },
      [&](std::string_view name, std::optional<std::string_view> value) {
        const botwire::Error err = FindFlag(name)->set(name, value.value_or("true"), &target);
        if (!err.ok()) message = err.text();
        return err.ok();
      });
  ParsedRegressOptions parsed;
  parsed.options = std::move(target.options);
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
  if (target.version) {
    parsed.action = RegressAction::kVersion;
    return parsed;
  }
  RegressOptions& options = parsed.options;
  for (size_t i = split.rest; i < args.size(); ++i) options.files.emplace_back(args[i]);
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
