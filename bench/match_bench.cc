// The match program's own cost per move, beside the driver's, both against
// the test engine (which answers every command at once, and reads the GTP
// ids the match program sends; bench_peer does not), in the same run:
//
//   CPU   the program's own CPU seconds (read from /proc/PID/stat once it
//         has ended and before it is reaped, so that the time of the
//         engines it reaped is never added) over one long game, per move
//   wall  the same game's wall time per move
//
// A match move is two exchanges, "genmove" to the mover and "play" to the
// other engine, and ends in a record and a results line; a driver move is
// one "genmove" and its analysis check. The match game is ended by
// -max-moves, the driver's by -move. Each program runs three times,
// interleaved; the medians are shown.
//
//   match_bench            20,000 moves a game
//   match_bench --small    2,000 moves (also with BENCH_SMALL=1)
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

#include "bench/peers/child.h"
#include "botwire/gtpcommand/fdio.h"

namespace {

using bench::peers::Fixed;
using bench::peers::PrintRow;
using Clock = std::chrono::steady_clock;

int64_t moves = 20000;

struct Cost {
  double cpu_us = NAN;   // per move
  double wall_us = NAN;  // per move
};

// The program's own user and system time, fields 14 and 15 of
// /proc/PID/stat, in seconds; NaN when unreadable.
double OwnCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos) return NAN;
  std::istringstream fields(text.substr(paren + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::strtod(field.c_str(), nullptr);
    if (i == 15) stime = std::strtod(field.c_str(), nullptr);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs `path` with `args` to its end; NaNs when it fails.
Cost RunOnce(const std::string& path, const std::vector<std::string>& args) {
  bench::peers::Child child;
  std::string error;
  const Clock::time_point start = Clock::now();
  if (!child.Start(path, args, &error, /*null_output=*/true)) {
    std::fprintf(stderr, "match_bench: %s\n", error.c_str());
    return {};
  }
  child.CloseInput();
  std::string err_text;
  char buf[4096];
  for (ssize_t n; (n = read(child.err(), buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    err_text.append(buf, static_cast<size_t>(n));
  }
  // Ended but not reaped: its /proc entry still holds its own times.
  siginfo_t info{};
  while (waitid(P_PID, child.pid(), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = OwnCpuSeconds(child.pid());
  const int status = child.Wait(nullptr);
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  if (status != 0) {
    std::fprintf(stderr, "match_bench: %s ended with wait status %d: %s\n", path.c_str(), status,
                 err_text.c_str());
    return {};
  }
  const double n = static_cast<double>(moves);
  return {cpu * 1e6 / n, wall * 1e6 / n};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  botwire::gtpcommand::ReserveStandardDescriptors();
  std::vector<char*> args(argv, argv + argc);
  if (bench::peers::SmallRun(&args)) moves = 2000;
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  char pattern[] = "/tmp/match-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::fprintf(stderr, "match_bench: mkdtemp: %d\n", errno);
    return 1;
  }
  const std::string dir = pattern;
  const std::string count = std::to_string(moves);

  std::vector<double> match_cpu, match_wall, driver_cpu, driver_wall;
  bool ok = true;
  for (int round = 0; round < 3 && ok; ++round) {
    std::filesystem::remove(dir + "/r.jsonl");
    const Cost match = RunOnce(MATCH_PATH, {"-black", TESTENGINE_PATH, "-white", TESTENGINE_PATH,
                                            "-max-moves", count, "-sgf-dir", dir, "-results",
                                            dir + "/r.jsonl"});
    const Cost driver =
        RunOnce(DRIVER_PATH, {"-shell", TESTENGINE_PATH, "-game", "1", "-move", count});
    ok = !std::isnan(match.cpu_us) && !std::isnan(driver.cpu_us);
    match_cpu.push_back(match.cpu_us);
    match_wall.push_back(match.wall_us);
    driver_cpu.push_back(driver.cpu_us);
    driver_wall.push_back(driver.wall_us);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (!ok) return 1;

  const double cpu = Median(match_cpu), cpu_floor = Median(driver_cpu);
  const double wall = Median(match_wall), wall_floor = Median(driver_wall);
  PrintRow("per move: match CPU / driver CPU", Fixed(cpu, 1, "us"), Fixed(cpu_floor, 1, "us"),
           cpu / cpu_floor, "<= 2.5", cpu <= 2.5 * cpu_floor ? "yes" : "no");
  PrintRow("per move: match wall / driver wall", Fixed(wall, 1, "us"), Fixed(wall_floor, 1, "us"),
           wall / wall_floor, "-", "-");
  return 0;
}
