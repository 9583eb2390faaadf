#include "botwire/example/flags.h"

#include <string>

#include "textutil/number.h"
#include "textutil/quote.h"

namespace botwire::example {
namespace {

enum class Kind { kText, kInt };

struct FlagDef {
  std::string_view name;
  Kind kind;
  std::string_view description;
  std::string Options::*text_field;  // set for kText
  int64_t Options::*int_field;       // set for kInt
};

// Sorted by name: the usage listing follows this order.
constexpr FlagDef kFlags[] = {
    {"afters", Kind::kText, "执行命令", &Options::afters, nullptr},
    {"game", Kind::kInt, "对弈数", nullptr, &Options::game},
    {"move", Kind::kInt, "落子手数", nullptr, &Options::move},
    {"sgf", Kind::kText, "落子", &Options::sgf, nullptr},
    {"shell", Kind::kText, "脚本", &Options::shell, nullptr},
};

const FlagDef* FindFlag(std::string_view name) {
  for (const FlagDef& flag : kFlags) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

// Appends the message line (if any) and the listing; gives the refusal.
FlagsOutcome Refuse(std::string_view program, std::string_view message,
                    std::string* stderr_text) {
  if (!message.empty()) {
    stderr_text->append(message);
    stderr_text->push_back('\n');
  }
  stderr_text->append(Usage(program));
  FlagsOutcome outcome;
  outcome.exit_status = 2;
  return outcome;
}

}  // namespace

std::string Usage(std::string_view program) {
  static const Options kDefaults;
  std::string out = "Usage of ";
  out.append(program);
  out += ":\n";
  for (const FlagDef& flag : kFlags) {
    out += "  -";
    out.append(flag.name);
    out += flag.kind == Kind::kText ? " string" : " int";
    out += "\n    \t";
    out.append(flag.description);
    // The listing shows a default that is not the zero value: the
    // defaults of Options itself, so that the two cannot drift apart.
    const std::string shown =
        flag.kind == Kind::kText
            ? (kDefaults.*flag.text_field).empty()
                  ? std::string()
                  : textutil::Quote(kDefaults.*flag.text_field)
        : kDefaults.*flag.int_field == 0
            ? std::string()
            : std::to_string(kDefaults.*flag.int_field);
    if (!shown.empty()) out += " (default " + shown + ")";
    out += "\n";
  }
  return out;
}

FlagsOutcome ParseFlags(std::span<const std::string_view> args,
                        std::string* stderr_text) {
  const std::string_view program = args.empty() ? std::string_view() : args[0];
  FlagsOutcome outcome;
  outcome.ok = true;
  Options& options = outcome.options;

  std::size_t next = 1;
  while (next < args.size()) {
    const std::string_view arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;  // "-" alone is no option
    std::size_t hyphens = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) break;  // "--" ends the options
      hyphens = 2;
    }
    std::string_view name = arg.substr(hyphens);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Refuse(program, "bad flag syntax: " + std::string(arg),
                    stderr_text);
    }
    ++next;

    // The value may follow "=" in the same argument; a name never starts
    // with "=", so the search starts at its second byte.
    bool has_value = false;
    std::string_view value;
    if (const std::size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }

    const FlagDef* flag = FindFlag(name);
    if (flag == nullptr) {
      if (name == "h" || name == "help") return Refuse(program, "", stderr_text);
      return Refuse(program,
                    "flag provided but not defined: -" + std::string(name),
                    stderr_text);
    }
    if (!has_value) {
      if (next >= args.size()) {
        return Refuse(program, "flag needs an argument: -" + std::string(name),
                      stderr_text);
      }
      value = args[next++];  // whatever it looks like
    }

    if (flag->kind == Kind::kText) {
      options.*(flag->text_field) = std::string(value);
      continue;
    }
    int64_t number = 0;
    const textutil::NumberStatus status =
        textutil::ParseInt64Prefixed(value, &number);
    if (status != textutil::NumberStatus::kOk) {
      const char* reason = status == textutil::NumberStatus::kRange
                               ? "value out of range"
                               : "parse error";
      return Refuse(program,
                    "invalid value " + textutil::Quote(value) + " for flag -" +
                        std::string(name) + ": " + reason,
                    stderr_text);
    }
    options.*(flag->int_field) = number;
  }
  return outcome;
}

}  // namespace botwire::example
