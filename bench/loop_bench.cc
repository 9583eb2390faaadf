// The match program against its floor: a single-threaded C++ loop that
// starts two instant engines and sends them what a match sends (set-up,
// time_left, genmove, play) with blocking reads and writes
// (bench/peers/floor_loop.cc), and, as the reference a user would write,
// the same loop in Python (bench/floor_loop.py). All three drive the test
// engine, which answers at once; they run in turn over several rounds, and
// each row shows the median of the paired ratios with their range. The
// match runs in both of its designs (bench/peers/match_design.h): each row
// of the default has the same row of the old design beside it.
//
//   per move   games of 342 moves: wall time and the program's own CPU
//   per game   many games of 2 moves: the start, set-up and end of two
//              engines dominate
//
//   loop_bench            about 20,000 moves; 200 games; 5 rounds
//   loop_bench --small    about 2,000 moves; 40 games; 3 rounds (also BENCH_SMALL=1)
//
// Prints the "@row" lines of the suite's table (see bench/run.sh). Exits
// with 1 when a program does not run to its end; the figures never fail it.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fdio.h"
#include "bench/peers/child.h"
#include "bench/peers/legal_moves.h"
#include "bench/peers/match_design.h"
#include "bench/peers/measured_run.h"

namespace {

using bench::peers::kMatchDesigns;
using bench::peers::PrintPairedRow;
using bench::peers::ProgramCost;
using bench::peers::RunMeasured;
using bench::peers::ScopedDesign;

struct Side {
  std::vector<double> wall, cpu;
  void Add(const ProgramCost& c, double per) {
    wall.push_back(c.wall / per);
    cpu.push_back(c.own_cpu / per);
  }
};

}  // namespace

int main(int argc, char** argv) {
  botwire::ReserveStandardDescriptors();
  std::vector<char*> args(argv, argv + argc);
  const bool small = bench::peers::SmallRun(&args);
  // Games of moves the match's board accepts (legal_moves.h): the per-move
  // figures come from about 2,000 or 20,000 moves in games of 342.
  const long per_game_moves = bench::peers::kLegalMovesPerGame;
  const long move_games = (small ? 2000 : 20000) / per_game_moves;
  const long moves = move_games * per_game_moves;
  const long games = small ? 40 : 200;
  const int rounds = small ? 3 : 5;
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  const std::string engine = TESTENGINE_PATH;
  const std::string quiet = "analysis=none";
  const std::string black = engine + " " + quiet + " " + bench::peers::LegalMovesArgument(1);
  const std::string white = engine + " " + quiet + " " + bench::peers::LegalMovesArgument(-1);
  const bool python = system("command -v python3 >/dev/null 2>&1") == 0;
  char pattern[] = "/tmp/loop-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;

  auto floor_run = [&](long g, long m) {
    return RunMeasured(FLOOR_PATH, {std::to_string(g), std::to_string(m), engine, quiet});
  };
  auto python_run = [&](long g, long m) {
    return RunMeasured("/usr/bin/env", {"python3", FLOOR_PY_PATH, std::to_string(g),
                                        std::to_string(m), engine, quiet});
  };
  auto match_run = [&](long g, long m) {
    std::filesystem::remove(dir + "/r.jsonl");
    return RunMeasured(MATCH_PATH, {"-black", black, "-white", white, "-games", std::to_string(g),
                                    "-max-moves", std::to_string(m),
                                    // The floor loops' clock: time_settings 600 0 0 at set-up
                                    // and a time_left before every genmove.
                                    "-time", "10m", "-results", dir + "/r.jsonl"});
  };

  constexpr int kDesigns = 2;
  Side move_floor, move_python, game_floor, game_python, move_match[kDesigns],
      game_match[kDesigns];
  const double per_move = static_cast<double>(moves) / 1e6;  // microseconds
  const double per_game = static_cast<double>(games) / 1e3;  // milliseconds
  for (int r = 0; r < rounds; ++r) {
    const ProgramCost f = floor_run(move_games, per_game_moves);
    const ProgramCost p =
        python ? python_run(move_games, per_game_moves) : ProgramCost{.ok = true};
    const ProgramCost gf = floor_run(games, 2);
    const ProgramCost gp = python ? python_run(games, 2) : ProgramCost{.ok = true};
    if (!f.ok || !p.ok || !gf.ok || !gp.ok) return 1;
    move_floor.Add(f, per_move);
    game_floor.Add(gf, per_game);
    if (python) {
      move_python.Add(p, per_move);
      game_python.Add(gp, per_game);
    }
    for (int d = 0; d < kDesigns; ++d) {
      ScopedDesign design(kMatchDesigns[d]);
      const ProgramCost m = match_run(move_games, per_game_moves);
      const ProgramCost gm = match_run(games, 2);
      if (!m.ok || !gm.ok) return 1;
      move_match[d].Add(m, per_move);
      game_match[d].Add(gm, per_game);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);

  for (int d = 0; d < kDesigns; ++d) {
    const std::string label = kMatchDesigns[d].label;
    PrintPairedRow("per move: match wall / floor loop wall" + label, move_floor.wall,
                   move_match[d].wall, 1, "us", 1.2);
    PrintPairedRow("per move: match CPU / floor loop CPU" + label, move_floor.cpu,
                   move_match[d].cpu, 1, "us", 1.2);
    PrintPairedRow("per game of 2 moves: match wall / floor loop wall" + label, game_floor.wall,
                   game_match[d].wall, 2, "ms", 1.2);
  }
  for (int d = 0; python && d < kDesigns; ++d) {
    const std::string label = kMatchDesigns[d].label;
    PrintPairedRow("per move: match wall / Python loop wall" + label, move_python.wall,
                   move_match[d].wall, 1, "us", 1.0);
    PrintPairedRow("per move: match CPU / Python loop CPU" + label, move_python.cpu,
                   move_match[d].cpu, 1, "us", 1.0);
    PrintPairedRow("per game of 2 moves: match wall / Python loop wall" + label,
                   game_python.wall, game_match[d].wall, 2, "ms", 1.0);
  }
  return 0;
}
