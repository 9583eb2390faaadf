// botwire: drives a Go engine through the Go Text Protocol, in self-play or
// by replaying a game record (-sgf).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/fdio.h"
#include "botwire/example/flags.h"
#include "botwire/example/replay.h"
#include "botwire/example/selfplay.h"

int main(int argc, char** argv) {
  // Before anything can open a descriptor: no pipe end may become 0, 1 or 2.
  botwire::ReserveStandardDescriptors();

  std::vector<std::string_view> args;
  args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);

  std::string refusal;
  const botwire::example::FlagsOutcome parsed =
      botwire::example::ParseFlags(args, &refusal);
  if (!parsed.ok) {
    botwire::WriteAll(2, refusal);
    return parsed.exit_status;
  }

  if (!parsed.options.sgf.empty()) {
    botwire::example::RunReplay(parsed.options);
  } else {
    botwire::example::RunSelfPlay(parsed.options);
  }
  // Engine tasks may still run: they touch only objects that are never
  // destroyed (the counter, the client they share), so a normal exit is safe.
  return 0;
}
