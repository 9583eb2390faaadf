// botwire-match: plays two GTP engines against each other (see match.h).
//
// The environment it reads:
//   BOTWIRE_MATCH_MOVE_TIMES=FILE   a benchmark hook: each genmove's
//       measured time (the one its clock is charged with) is appended to
//       FILE as one line "PID NANOSECONDS\n", PID the engine's, one
//       write(2) per line on an O_APPEND descriptor opened once
//       (move_times.h).
//   BOTWIRE_MATCH_DESIGN=threads    one thread per game over GTPSession
//       (on the program's one session loop), the design of earlier releases, kept
//       for the benchmarks' rows of it; otherwise the games run on a few
//       event loops (match.h).
#include <string>
#include <string_view>
#include <vector>

#include "base/fdio.h"
#include "botwire/match/match.h"
#include "botwire/match/options.h"
#include "botwire/version.h"

// Exits with 0 for version and help, 2 for refused arguments, and otherwise with the status of the
// summary or the match.
int main(int argc, char** argv) {
  // Before anything can open a descriptor: no pipe end may become 0, 1 or 2.
  botwire::ReserveStandardDescriptors();

  std::vector<std::string_view> args;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
  // With an argc of 0 there is no args[0] to read, so the usage text gets a fixed name.
  const std::string_view program = args.empty() ? "botwire-match" : args[0];

  // Must outlive the match: the run keeps a reference to these options while its threads play.
  const botwire::match::ParsedOptions parsed = botwire::match::ParseMatchOptions(args);
  switch (parsed.action) {
    case botwire::match::Action::kVersion:
      botwire::WriteAll(1, "botwire-match " BOTWIRE_VERSION "\n");
      return 0;
    case botwire::match::Action::kHelp:
      botwire::WriteAll(1, botwire::match::MatchUsage(program));
      return 0;
    case botwire::match::Action::kRefuse:
      // Goes to standard error, so standard output stays empty on a refusal.
      botwire::WriteAll(2, parsed.message + "\n" + botwire::match::MatchUsage(program));
      return 2;
    case botwire::match::Action::kSummary:
      return botwire::match::RunSummary(parsed.options);
    case botwire::match::Action::kPlay:
      break;
  }
  return botwire::match::RunMatch(parsed.options);
}
