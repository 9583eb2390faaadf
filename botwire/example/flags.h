// The driver's command line: five options, their refusals and the usage
// listing.
//
// Parsing is a pure function of the argument list: it writes nothing and
// ends nothing. What a refusal or a request for help would print on
// standard error is appended to a caller's text, and the caller (main)
// writes it and ends the run with the exit status given back. That keeps
// every message testable without running a process.
#ifndef BOTWIRE_EXAMPLE_FLAGS_H_
#define BOTWIRE_EXAMPLE_FLAGS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace botwire::example {

// The run's settings, each at its default until the command line sets it.
struct Options {
  std::string shell = "./normal.sh";  // command line that starts the engine
  int64_t move = 300;                 // moves asked for in each game
  int64_t game = 1;                   // games played
  std::string afters;                 // set-up commands, one per word
  std::string sgf;                    // record text; not empty: replay mode
};

// Either the options (ok) or a refusal with the status the run ends with.
struct FlagsOutcome {
  bool ok = false;
  Options options;      // meaningful when ok
  int exit_status = 0;  // 2 when !ok
};

// Reads `args`, whose first entry is the program name as invoked (an empty
// list stands for a nameless program without arguments). Options come one
// per argument, with one or two hyphens, the value after "=" or as the next
// argument; "--", "-" or any argument not starting with "-" ends them, and
// what follows is ignored. On a refusal or on "-h"/"-help", appends to
// *stderr_text the message line (none for help) and the usage listing, and
// returns !ok with status 2. On success *stderr_text is untouched.
FlagsOutcome ParseFlags(std::span<const std::string_view> args,
                        std::string* stderr_text);

// The usage listing for program name `program`, every line ending in "\n".
std::string Usage(std::string_view program);

}  // namespace botwire::example

#endif  // BOTWIRE_EXAMPLE_FLAGS_H_
