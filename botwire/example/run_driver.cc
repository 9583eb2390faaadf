#include "botwire/example/run_driver.h"

#include <errno.h>
#include <sys/wait.h>

#include <string_view>

#include "testsupport/percent.h"
#include "testsupport/program_run.h"

namespace botwire::example::testing {
namespace {

// argv[0] of the driver: the name it is installed under.
constexpr char kArgv0[] = "botwire";

}  // namespace

testsupport::StartedProgram SpawnDriver(const std::string& path,
                                        const std::vector<std::string>& args,
                                        const std::string& dir) {
  return testsupport::StartProgram(path, kArgv0, args, dir);
}

DriverRun RunDriver(const std::string& path, const std::vector<std::string>& args,
                    const std::string& dir) {
  return RunDriver(path, args, dir, [] {});
}

DriverRun RunDriver(const std::string& path, const std::vector<std::string>& args,
                    const std::string& dir, const std::function<void()>& driver_ended) {
  const testsupport::StartedProgram started =
      testsupport::StartProgram(path, kArgv0, args, dir);
  // Leaves before the reaping loop, and without calling the hook, when the driver could not be
  // started.
  if (started.pid < 0) return DriverRun();
  DriverRun run = testsupport::Collect(started);
  driver_ended();
  // Every engine sees the end of its input once the driver is gone and ends
  // by itself; a test that left one running would hang here.
  for (;;) {
    if (waitpid(-1, nullptr, 0) >= 0) continue;
    if (errno == EINTR) continue;
    break;  // ECHILD: nothing left
  }
  return run;
}

std::string MaskLateCounts(const std::string& out) {
  static constexpr std::string_view kCounted[] = {
      "Before Game Start: ", "Move before: ", "Move after: ", "After Game End: "};
  std::string masked;
  bool late = false;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    // Keeps the line feed with its line and takes a last line without one as it is, so joining the
    // lines again changes nothing but the counts.
    end = end == std::string::npos ? out.size() : end + 1;
    std::string line = out.substr(start, end - start);
    start = end;
    const bool game_end = line.starts_with("After Game End: ");
    // Set before the masking below, so the count on the first game-end line is masked as well.
    if (game_end) late = true;
    if (late) {
      for (std::string_view prefix : kCounted) {
        if (!line.starts_with(prefix)) continue;
        // Steps over the digits after the prefix and keeps what follows them: "Move after: 12"
        // becomes "Move after: N".
        std::size_t digits = prefix.size();
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
          ++digits;
        }
        line = std::string(prefix) + "N" + line.substr(digits);
      }
    }
    masked += line;
  }
  return masked;
}

std::string DropEmptyReceives(const std::string& out) {
  // The two line feeds must stand side by side to match, so an entry with text between them is
  // kept.
  const std::string empty = "\x1b[97;42mreceive:\x1b[0m\n\n";
  std::string kept;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = out.find(empty, start);
    if (at == std::string::npos) break;
    kept.append(out, start, at - start);
    start = at + empty.size();
  }
  kept.append(out, start, std::string::npos);
  return kept;
}

std::string Percent(const std::string& text) {
  return testsupport::PercentEncode(text, "._/-");
}

}  // namespace botwire::example::testing
