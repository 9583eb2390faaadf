/*
 * Separates leading flags from the remaining arguments and builds the error and usage texts.
 * SplitFlags holds no list of flags: it asks `arity` what a name expects, then passes name and
 * value to `take` in command-line order. It stops at the first problem, by which time earlier
 * flags have already been taken. FlagSplitMessage words the resulting status.
 */
#include "textutil/flags.h"

#include "textutil/quote.h"

namespace textutil {

FlagSplit SplitFlags(std::span<const std::string_view> args,
                     const std::function<FlagArity(std::string_view name)>& arity,
                     const std::function<bool(std::string_view name,
                                              std::optional<std::string_view> value)>& take) {
  FlagSplit split;
  // Index 0 is passed over unread; with no flags, or even with empty `args`, `rest` comes out as
  // 1.
  size_t next = 1;
  while (next < args.size()) {
    const std::string_view arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;  // "-" alone is no flag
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
      split.status = FlagSplit::kBadSyntax;
      split.arg = arg;
      return split;
    }
    ++next;

    // A name never starts with "=", so the search starts at its second byte.
    std::optional<std::string_view> value;
    // Only the first "=" splits: "-o=a=b" gives "o" and "a=b". "-o=" gives an empty value, which
    // still counts as one.
    if (const size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    split.name = name;
    const FlagArity kind = arity(name);
    if (kind == FlagArity::kUndefined) {
      split.status = FlagSplit::kUndefined;
      return split;
    }
    if (!value && kind == FlagArity::kValue) {
      if (next >= args.size()) {
        split.status = FlagSplit::kNeedsValue;
        return split;
      }
      // The next argument is taken whatever it looks like, so "-n -5" gives n the value "-5".
      value = args[next++];
    }
    if (!take(name, value)) {
      split.status = FlagSplit::kRefused;
      return split;
    }
  }
  split.name = {};
  split.rest = next;
  return split;
}

std::string FlagSplitMessage(const FlagSplit& split) {
  switch (split.status) {
    case FlagSplit::kBadSyntax:
      return "bad flag syntax: " + std::string(split.arg);
    case FlagSplit::kUndefined:
      return "flag provided but not defined: -" + std::string(split.name);
    case FlagSplit::kNeedsValue:
      return "flag needs an argument: -" + std::string(split.name);
    // A refusal yields the same empty text as success, so callers must tell them apart by status.
    case FlagSplit::kOk:
    case FlagSplit::kRefused:
      break;
  }
  return "";
}

std::string FlagValueMessage(std::string_view value, std::string_view name,
                             std::string_view reason) {
  return "invalid value " + Quote(value) + " for flag -" + std::string(name) + ": " +
         std::string(reason);
}

std::string FlagUsageEntry(std::string_view name, std::string_view value_name,
                           std::string_view description, std::string_view shown_default) {
  std::string out = "  -";
  out.append(name);
  if (!value_name.empty()) {
    out += ' ';
    out.append(value_name);
  }
  // The description goes on its own line: "n", "N", "count" and "3" give "  -n N", then "count
  // (default 3)" indented below.
  out += "\n    \t";
  out.append(description);
  if (!shown_default.empty()) {
    out += " (default ";
    out.append(shown_default);
    out += ')';
  }
  out += '\n';
  return out;
}

}  // namespace textutil
