// The regression runner beside the plain way of running the same suites,
// on GNU Go, in the same run:
//
//   plain    every .tst file piped into an engine process of its own
//            (`gnugo --mode gtp < FILE`), `xargs -P CORES` over the files,
//            longest first
//   runner   botwire-regress -threads CORES over the same files, with an
//            earlier results file present so that it knows their lengths
//
// The suite is 10 files of unequal length (1 to 10 units of tests, each
// test a reg_genmove in a position of the corpus). The two sides run in
// pairs, one right after the other, the runner first in every other pair
// (bench/peers/measured_run.h); the row shows the median of the pairs'
// ratios and their range. A second row shows the runner's own CPU (read
// from /proc/PID/stat once it has ended and before it is reaped) over the
// CPU of the engines it reaped, both from the same run, the median of the
// runs' ratios.
//
//   regress_bench            4 tests a unit, seven pairs
//   regress_bench --small    1 test a unit, five pairs (also with
//                            BENCH_SMALL=1)
//
// Prints the "@row" lines of the suite's table (see bench/run.sh); without
// GNU Go it prints a row that says so. Exits with 1 when a side does not
// run to its end; the figures never fail it.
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
#include <thread>
#include <vector>

#include "base/fdio.h"
#include "bench/peers/child.h"
#include "bench/peers/measured_run.h"

namespace {

using bench::peers::PrintPairedRow;
using bench::peers::PrintRow;
using bench::peers::ProgramCost;
using bench::peers::RunMeasured;

constexpr int kFiles = 10;

std::string GnuGo() {
  if (system("command -v gnugo >/dev/null 2>&1") == 0) return "gnugo";
  if (access("/usr/games/gnugo", X_OK) == 0) return "/usr/games/gnugo";
  return "";
}

// Writes the suite into `dir`; returns the files, longest first.
std::vector<std::string> WriteSuite(const std::string& dir, int unit) {
  std::vector<std::string> records;
  for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR)) {
    if (entry.path().extension() == ".sgf") records.push_back(entry.path().string());
  }
  std::sort(records.begin(), records.end());
  std::vector<std::string> files;
  size_t next = 0;
  for (int f = kFiles; f >= 1; --f) {
    const std::string path = dir + "/suite" + std::to_string(f) + ".tst";
    std::ofstream out(path);
    for (int t = 1; t <= f * unit; ++t) {
      out << "loadsgf " << records[next++ % records.size()] << " " << 20 + 7 * t << "\n"
          << t << " reg_genmove black\n#? [.*]\n";
    }
    files.push_back(path);
  }
  return files;
}


}  // namespace

int main(int argc, char** argv) {
  botwire::ReserveStandardDescriptors();
  std::vector<char*> args(argv, argv + argc);
  const bool small = bench::peers::SmallRun(&args);
  const int unit = small ? 1 : 4;
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::string gnugo = GnuGo();
  if (gnugo.empty()) {
    PrintRow("suites: runner wall / xargs -P wall (no gnugo installed)", "-", "-", NAN, "<= 1.1",
             "-");
    return 0;
  }
  char pattern[] = "/tmp/regress-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::fprintf(stderr, "regress_bench: mkdtemp: %d\n", errno);
    return 1;
  }
  const std::string dir = pattern;
  const std::vector<std::string> files = WriteSuite(dir, unit);
  const std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
  const std::string engine = gnugo + " --mode gtp --level 1";

  std::string list;
  for (const std::string& f : files) list += f + "\n";
  std::ofstream(dir + "/files") << list;
  const std::vector<std::string> plain = {
      "-c", "xargs -P " + cores + " -I{} sh -c '" + engine + " < \"$1\" >/dev/null' sh {} < " +
                dir + "/files"};
  std::vector<std::string> runner = {"-engine", engine, "-threads", cores,
                                     "-results", dir + "/results.jsonl"};
  runner.insert(runner.end(), files.begin(), files.end());

  // A first run leaves the results file with every file's length.
  if (!RunMeasured(REGRESS_PATH, runner).ok) return 1;
  std::vector<double> plain_walls, runner_walls, own_cpu, engines_cpu;
  auto run_plain = [&] {
    const ProgramCost a = RunMeasured("/bin/sh", plain);
    plain_walls.push_back(a.wall);
    return a.ok;
  };
  auto run_runner = [&] {
    const ProgramCost b = RunMeasured(REGRESS_PATH, runner);
    runner_walls.push_back(b.wall);
    own_cpu.push_back(b.own_cpu);
    engines_cpu.push_back(b.reaped_cpu);
    return b.ok;
  };
  const bool ok = bench::peers::Interleave(small ? 5 : 7, {run_plain, run_runner});
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (!ok) return 1;

  PrintPairedRow("suites, 10 files: runner wall / xargs -P wall", plain_walls, runner_walls, 2,
                 "s", 1.1);
  PrintPairedRow("suites: runner's own CPU / its engines' CPU", engines_cpu, own_cpu, 3, "s",
                 bench::peers::Goal::AtMost(0.02));
  return 0;
}
