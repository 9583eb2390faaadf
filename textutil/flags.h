// The part of command-line parsing that every program here shares: walking
// the arguments and splitting them into flags and values. What a flag means,
// how its value reads and what the usage listing says stay with each
// program.
//
// The form: a flag is one argument, "-name" or "--name", its value after
// "=" in the same argument ("-size=9") or else the next argument, whatever
// it looks like ("-white -z" gives -white the value "-z"). A switch (a flag
// whose value is optional) takes only the "=" form. The options end at
// "--" (skipped), at "-" alone, or at the first argument that does not start
// with "-"; the index of the first argument after them is returned.
//
// Pure; any thread. Nothing is printed or ended here.
#ifndef TEXTUTIL_FLAGS_H_
#define TEXTUTIL_FLAGS_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace textutil {

enum class FlagArity {
  kUndefined,  // no such flag
  kValue,      // needs a value
  kSwitch,     // the value is optional ("-alternate", "-alternate=false")
};

struct FlagSplit {
  enum Status {
    kOk,            // every flag was read; `rest` is the first word after them
    kBadSyntax,     // `arg` is no flag ("---x", "-=x")
    kUndefined,     // `name` is no flag of the program (it may be "h" or "help")
    kNeedsValue,    // `name` is the last argument and needs a value
    kRefused,       // the taker refused the value of `name`
  };
  Status status = kOk;
  std::string_view arg;   // kBadSyntax: the whole argument
  std::string_view name;  // kUndefined, kNeedsValue, kRefused: the flag's name
  size_t rest = 0;        // kOk: index of the first argument after the options
};

// Walks `args` from index 1 (index 0 is the program's name). `arity` says
// what each name is; `take` is called for each flag in order with its name
// and its value (nullopt for a switch given without one) and returns false
// to stop with kRefused (the taker keeps its own message). The views point
// into `args`.
FlagSplit SplitFlags(std::span<const std::string_view> args,
                     const std::function<FlagArity(std::string_view name)>& arity,
                     const std::function<bool(std::string_view name,
                                              std::optional<std::string_view> value)>& take);

// The message every program gives for what SplitFlags stopped at:
//   bad flag syntax: ARG                     (kBadSyntax)
//   flag provided but not defined: -NAME     (kUndefined)
//   flag needs an argument: -NAME            (kNeedsValue)
// and "" for kOk and kRefused (the taker keeps its own message). A program
// that answers -h and -help looks at kUndefined's name first.
std::string FlagSplitMessage(const FlagSplit& split);

// The message of a value that the option's reader refused:
//   invalid value "VALUE" for flag -NAME: REASON
// VALUE quoted as textutil::Quote writes it (escapes for quotes,
// backslashes and unprintable characters).
std::string FlagValueMessage(std::string_view value, std::string_view name,
                             std::string_view reason);

// One option of a usage listing in the form the match program and the
// regression runner share: "  -NAME VALUE_NAME\n    \tDESCRIPTION (default
// DEFAULT)\n", without " VALUE_NAME" for a switch and without the default
// when `shown_default` is empty.
std::string FlagUsageEntry(std::string_view name, std::string_view value_name,
                           std::string_view description, std::string_view shown_default);

}  // namespace textutil

#endif  // TEXTUTIL_FLAGS_H_
