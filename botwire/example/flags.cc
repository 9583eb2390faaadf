/*
 * Turns an argument list into settings by way of one table that both the parser and the usage
 * listing read. ParseFlags hands textutil::SplitFlags two callbacks: the first looks a name up in
 * the table, the second converts the value and stores it through the table's member pointer. The
 * split's final status then decides between returning the options and going through Refuse, which
 * appends the message and the listing to the caller's text.
 */
#include "botwire/example/flags.h"

#include <optional>
#include <string>

#include "textutil/flags.h"
#include "textutil/number.h"
#include "textutil/quote.h"

namespace botwire::example {
namespace {

enum class Kind { kText, kInt };

// kind decides which pointer is used, and neither Usage nor ParseFlags checks it for null, so a
// row must set the one that matches its kind.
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

// Matches the whole name, case included: "move" is found, "Move" is not. The result points into
// the static table, so it stays valid.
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
    // For move this adds " (default 300)"; the empty afters gets no suffix. Text is quoted first,
    // so the shell default appears within quotation marks.
    if (!shown.empty()) out += " (default " + shown + ")";
    out += "\n";
  }
  return out;
}

FlagsOutcome ParseFlags(std::span<const std::string_view> args,
                        std::string* stderr_text) {
  const std::string_view program = args.empty() ? std::string_view() : args[0];
  FlagsOutcome outcome;
  // Set before parsing. A failure returns the separate outcome made by Refuse, so options filled
  // in before the bad argument never reach the caller.
  outcome.ok = true;
  Options& options = outcome.options;

  std::string refusal;
  const textutil::FlagSplit split = textutil::SplitFlags(
      args,
      [](std::string_view name) {
        return FindFlag(name) != nullptr ? textutil::FlagArity::kValue
                                         : textutil::FlagArity::kUndefined;
      },
      [&](std::string_view name, std::optional<std::string_view> given) {
        // Not checked for null: this relies on the split passing on only names the first callback
        // accepted.
        const FlagDef* flag = FindFlag(name);
        const std::string_view value = given.value_or("");
        if (flag->kind == Kind::kText) {
          options.*(flag->text_field) = std::string(value);
          return true;
        }
        int64_t number = 0;
        const textutil::NumberStatus status =
            textutil::ParseInt64Prefixed(value, &number);
        if (status != textutil::NumberStatus::kOk) {
          const char* reason = status == textutil::NumberStatus::kRange
                                   ? "value out of range"
                                   : "parse error";
          refusal = textutil::FlagValueMessage(value, name, reason);
          return false;
        }
        options.*(flag->int_field) = number;
        return true;
      });
  switch (split.status) {
    case textutil::FlagSplit::kOk:
      return outcome;  // what follows the options is ignored
    case textutil::FlagSplit::kUndefined:
      // Help is recognised here because neither name is in the table; a row called "h" or "help"
      // would be parsed as an ordinary option instead.
      if (split.name == "h" || split.name == "help") {
        return Refuse(program, "", stderr_text);
      }
      return Refuse(program, textutil::FlagSplitMessage(split), stderr_text);
    case textutil::FlagSplit::kBadSyntax:
    case textutil::FlagSplit::kNeedsValue:
      return Refuse(program, textutil::FlagSplitMessage(split), stderr_text);
    case textutil::FlagSplit::kRefused:
      break;
  }
  return Refuse(program, refusal, stderr_text);
}

}  // namespace botwire::example
