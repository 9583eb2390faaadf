// The match program's own cost per move, beside the driver's, both against
// the test engine (which answers every command at once, and reads the GTP
// ids the match program sends; bench_peer does not), in the same run:
//
//   CPU   the program's own CPU seconds (read from /proc/PID/stat once it
//         has ended and before it is reaped, so that the time of the
//         engines it reaped is never added) over about 20,000 moves, per move
//   wall  the same moves' wall time per move
//
// A match move is two exchanges, "genmove" to the mover and "play" to the
// other engine, and ends in a record and a results line; a driver move is
// one "genmove" and its analysis check. The match plays games of legal
// moves (legal_moves.h), each ended by -max-moves; the driver one game, ended
// by -move. The two programs run in pairs, one right after the other, the
// driver first in every other pair (bench/peers/measured_run.h); each row
// is the median of the pairs' ratios, with their range.
//
//   match_bench            about 20,000 moves (games of 342 moves for the
//                          match), seven pairs
//   match_bench --small    about 2,000 moves, five pairs (also with
//                          BENCH_SMALL=1)
//
// Prints the "@row" lines of the suite's table (see bench/run.sh). Exits
// with 1 when a program does not run to its end; the figures never fail it.
#include <errno.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/fdio.h"
#include "bench/peers/child.h"
#include "bench/peers/legal_moves.h"
#include "bench/peers/measured_run.h"

namespace {

int64_t moves = 20000;

struct Cost {
  double cpu_us = NAN;   // per move
  double wall_us = NAN;  // per move
};

// Runs `path` with `args` to its end; NaNs when it fails.
Cost RunOnce(const std::string& path, const std::vector<std::string>& args) {
  const bench::peers::ProgramCost cost = bench::peers::RunMeasured(path, args);
  if (!cost.ok) return {};
  const double n = static_cast<double>(moves);
  return {cost.own_cpu * 1e6 / n, cost.wall * 1e6 / n};
}

}  // namespace

int main(int argc, char** argv) {
  botwire::ReserveStandardDescriptors();
  std::vector<char*> args(argv, argv + argc);
  const bool small = bench::peers::SmallRun(&args);
  if (small) moves = 2000;
  const int pairs = small ? 5 : 7;
  // The match judges every move, so its games are of moves that are legal
  // (legal_moves.h), kLegalMovesPerGame at a time; the driver plays the
  // same number of moves in one game.
  const int64_t games = std::max<int64_t>(1, moves / bench::peers::kLegalMovesPerGame);
  moves = games * bench::peers::kLegalMovesPerGame;
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  char pattern[] = "/tmp/match-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::fprintf(stderr, "match_bench: mkdtemp: %d\n", errno);
    return 1;
  }
  const std::string dir = pattern;
  const std::string count = std::to_string(moves);
  const std::string per_game = std::to_string(bench::peers::kLegalMovesPerGame);
  const std::string black = std::string(TESTENGINE_PATH) + " " + bench::peers::LegalMovesArgument(1);
  const std::string white =
      std::string(TESTENGINE_PATH) + " " + bench::peers::LegalMovesArgument(-1);

  std::vector<double> match_cpu, match_wall, driver_cpu, driver_wall;
  int round = 0;
  auto match = [&] {
    // Each round is a new match: its records may not replace the last's.
    const std::string round_dir = dir + "/" + std::to_string(round++);
    const Cost cost = RunOnce(MATCH_PATH, {"-black", black, "-white", white, "-games",
                                           std::to_string(games), "-max-moves", per_game,
                                           "-sgf-dir", round_dir, "-results",
                                           round_dir + ".jsonl"});
    match_cpu.push_back(cost.cpu_us);
    match_wall.push_back(cost.wall_us);
    return !std::isnan(cost.cpu_us);
  };
  auto driver = [&] {
    const Cost cost =
        RunOnce(DRIVER_PATH, {"-shell", TESTENGINE_PATH, "-game", "1", "-move", count});
    driver_cpu.push_back(cost.cpu_us);
    driver_wall.push_back(cost.wall_us);
    return !std::isnan(cost.cpu_us);
  };
  const bool ok = bench::peers::Interleave(pairs, {driver, match});
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (!ok) return 1;

  bench::peers::PrintPairedRow("per move: match CPU / driver CPU", driver_cpu, match_cpu, 1, "us",
                               2.5);
  bench::peers::PrintPairedRow("per move: match wall / driver wall", driver_wall, match_wall, 1,
                               "us", NAN);
  return 0;
}
