// botwire-regress: runs GTP regression suites against an engine (see
// regress.h).
#include <string>
#include <string_view>
#include <vector>

#include "base/fdio.h"
#include "botwire/regress/options.h"
#include "botwire/regress/regress.h"
#include "botwire/version.h"

int main(int argc, char** argv) {
  botwire::ReserveStandardDescriptors();
  std::vector<std::string_view> args;
  // Keeps the program name as args[0], which ParseRegressOptions also receives. The views point
  // into argv, which lasts as long as the process.
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
  // argc may be 0, so a fixed name stands in.
  const std::string_view program = args.empty() ? "botwire-regress" : args[0];

  const botwire::regress::ParsedRegressOptions parsed =
      botwire::regress::ParseRegressOptions(args);
  switch (parsed.action) {
    case botwire::regress::RegressAction::kHelp:
      botwire::WriteAll(1, botwire::regress::RegressUsage(program));
      return 0;
    case botwire::regress::RegressAction::kVersion:
      botwire::WriteAll(1, "botwire-regress " BOTWIRE_VERSION "\n");
      return 0;
    // Requested help goes to standard output with status 0; a refusal puts its reason and the same
    // usage on standard error with status 2, the status the usage text promises for bad options.
    case botwire::regress::RegressAction::kRefuse:
      botwire::WriteAll(
          2, parsed.message + "\n" + botwire::regress::RegressUsage(program));
      return 2;
    case botwire::regress::RegressAction::kRun:
      break;
  }
  return botwire::regress::RunRegress(parsed.options);
}
