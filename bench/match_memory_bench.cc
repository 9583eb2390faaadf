// The match program's memory against engines that write analysis without
// bound: the peak resident size of a match whose engines write 100 MB of
// analysis lines on standard error before every move, beside the same
// match with quiet engines, in the same run.
//
// Both matches play one game of 19x19 between two test engines that write
// their usual few candidate lines before each answer (the quiet floor);
// in the flood, each genmove first writes about 100 MB more of lesser
// candidate lines ("D4 ->  17 (V: 47.25%) (LCB: ...) ...", lines that the
// match reads for the move's comment, not lines it can skip). The match
// keeps the best candidate of each move as the lines stream in, so its
// peak must not grow with them: goal at most 1.1.
//
// The match runs in a child process of its own (this program again, with
// --child, calling the match's own entry points), which reports the peak
// resident size of its own process alone (getrusage RUSAGE_SELF): the
// engines it starts and reaps are never counted. A peak is known only once
// a whole match has ended, so the two sides cannot share one run: the
// pairs are whole runs, one of each right after the other, the quiet one
// first in every other pair (bench/peers/measured_run.h); the row is the
// median of the pairs' ratios, with their range.
//
//   match_memory_bench           100 MB of analysis per move, seven pairs
//   match_memory_bench --small   8 MB, five pairs (also with BENCH_SMALL=1)
//
// Prints the "@row" lines of the suite's table (see bench/run.sh). Exits
// with 1 when a match does not run to its end; the figures never fail it.
#include <errno.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/fdio.h"
#include "bench/peers/child.h"
#include "bench/peers/measured_run.h"
#include "botwire/match/match.h"
#include "botwire/match/options.h"

namespace {

int64_t flood_bytes = 100'000'000;
// The test engine's analysisflood= lines cycle through 7 moves, whose 7
// lines take 459 bytes.
constexpr int64_t kFloodCycleLines = 7, kFloodCycleBytes = 459;

// The child: the match with `args` (argv[0] first), then its own peak
// resident size in KiB written to `report`. Exit status that of the match.
int RunChild(const std::string& report, const std::vector<std::string>& args) {
  botwire::ReserveStandardDescriptors();
  const std::vector<std::string_view> views(args.begin(), args.end());
  const botwire::match::ParsedOptions parsed = botwire::match::ParseMatchOptions(views);
  if (parsed.action != botwire::match::Action::kPlay) {
    std::fprintf(stderr, "match_memory_bench: %s\n", parsed.message.c_str());
    return 2;
  }
  const int status = botwire::match::RunMatch(parsed.options);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::ofstream(report) << usage.ru_maxrss << "\n";
  return status;
}

// One match in a child; its peak in KiB, NaN when it did not end well.
double PeakKiB(const std::string& dir, bool flood) {
  const std::string extra =
      flood ? " analysisflood=" + std::to_string(flood_bytes / kFloodCycleBytes * kFloodCycleLines) : "";
  const std::string engine = TESTENGINE_PATH " lines=8";
  const std::string report = dir + "/peak";
  std::filesystem::remove(report);
  std::filesystem::remove_all(dir + "/sgf");
  const std::vector<std::string> args = {
      "--child", report, "botwire-match",
      "-black", engine + " moves=D4,C3,E5,D16,resign" + extra,
      "-white", engine + " moves=Q16,R17,O4,F3" + extra,
      "-sgf-dir", dir + "/sgf"};
  const bench::peers::ProgramCost cost = bench::peers::RunMeasured("/proc/self/exe", args);
  double peak = NAN;
  std::ifstream(report) >> peak;
  if (!cost.ok || !(peak > 0)) {
    std::fprintf(stderr, "match_memory_bench: the match (flood %d) did not end well\n",
                 flood ? 1 : 0);
    return NAN;
  }
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
    return RunChild(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  }
  std::vector<char*> args(argv, argv + argc);
  const bool small = bench::peers::SmallRun(&args);
  if (small) flood_bytes = 8'000'000;

  char pattern[] = "/tmp/match-memory-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::fprintf(stderr, "match_memory_bench: mkdtemp: %d\n", errno);
    return 1;
  }
  const std::string dir = pattern;
  std::vector<double> quiet, flooded;
  auto run = [&dir](std::vector<double>* peaks, bool flood) {
    peaks->push_back(PeakKiB(dir, flood) / 1024);
    return !std::isnan(peaks->back());
  };
  const bool ok = bench::peers::Interleave(small ? 5 : 7, {[&] { return run(&quiet, false); },
                                                           [&] { return run(&flooded, true); }});
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (!ok) return 1;
  bench::peers::PrintPairedRow("memory: " + std::to_string(flood_bytes / 1'000'000) +
                                   " MB of analysis per move: match peak RSS / quiet engines",
                               quiet, flooded, 1, "MB", 1.1);
  return 0;
}
