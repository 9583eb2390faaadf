// The match program with many games at once, in both of its designs: the
// default (a few event-loop threads for all games) and the old one (a
// thread per game over blocking sessions, chosen by
// BOTWIRE_MATCH_DESIGN=threads), each row of the old design beside the
// same row of the default. Every engine is the test engine.
//
//   scale        256 games at once (64 in the small run) against engines
//                that answer at once: the match's peak thread count (read
//                from /proc/PID/status while it runs, beside the same at 1
//                game at once) and its own CPU per move over its CPU per
//                move at 1 game at once
//   throughput   games per second at 1, 2, 4 and 8 games at once (games of
//                a fixed short length, engines that answer at once and never
//                pass) over the floor loop's at as many at once (its games in
//                as many threads, each a blocking single-threaded loop)
//   latency      60 games at once, engines that think 10 ms a move: the 99th
//                percentile of the tool's share of a move (its measured
//                move time less the engine's own, from the engine's stamps)
//                over the floor loop's
//   time         60 games at once at "-time 0+1x1s" between engines that
//                think 900 ms a move: the match's losses on time against the
//                floor loop's (a move it measured over 1 s); and 2 games at
//                once, where there must be none
//
//   scale_bench            about two minutes
//   scale_bench --small    within about a minute (also BENCH_SMALL=1)
//
// Prints the "@row" lines of the suite's table (see bench/run.sh). Exits
// with 1 when a program does not run to its end; the figures never fail it.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/fdio.h"
#include "base/proc_stat.h"
#include "bench/peers/child.h"
#include "bench/peers/legal_moves.h"
#include "bench/peers/match_design.h"
#include "bench/peers/measured_run.h"

namespace {

using bench::peers::Child;
using bench::peers::Fixed;
using bench::peers::kMatchDesigns;
using bench::peers::MatchDesign;
using bench::peers::MedianOf;
using bench::peers::PrintPairedRow;
using bench::peers::PrintRow;
using bench::peers::ProgramCost;
using bench::peers::RunMeasured;
using bench::peers::ScopedDesign;
using bench::peers::ScopedEnv;

// The user and system seconds of a process that has ended and is not yet
// reaped (fields 14 and 15 of /proc/PID/stat); NaN when unreadable.
double OwnCpu(pid_t pid) {
  botwire::ProcStat stat;
  if (!botwire::ReadProcStat(pid, &stat).ok()) return NAN;
  return static_cast<double>(stat.utime + stat.stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The "Threads:" count of /proc/PID/status; 0 when it cannot be read.
long ThreadsOf(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[8192];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  const char* at = std::strstr(buf, "\nThreads:");
  return at != nullptr ? std::strtol(at + 9, nullptr, 10) : 0;
}

struct SampledCost {
  ProgramCost cost;
  long peak_threads = 0;
};

// As RunMeasured (standard input closed, output on /dev/null, CPU read
// before the reap), and while the program runs, its thread count: read
// whenever its standard error has something to read and otherwise every
// 2 ms, the waits between readings blocked in poll().
SampledCost RunSampled(const std::string& path, const std::vector<std::string>& args) {
  using Clock = std::chrono::steady_clock;
  constexpr int kSampleMs = 2;
  constexpr size_t kKeptError = 64 * 1024;  // the tail shown when it fails
  SampledCost out;
  Child child;
  std::string error;
  const Clock::time_point start = Clock::now();
  if (!child.Start(path, args, &error, /*null_output=*/true)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return out;
  }
  child.CloseInput();
  std::string err_text;
  for (;;) {
    out.peak_threads = std::max(out.peak_threads, ThreadsOf(child.pid()));
    pollfd p{child.err(), POLLIN, 0};
    const int ready = poll(&p, 1, kSampleMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;
    char buf[4096];
    const ssize_t n = read(child.err(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    err_text.append(buf, static_cast<size_t>(n));
    if (err_text.size() > 2 * kKeptError) err_text.erase(0, err_text.size() - kKeptError);
  }
  siginfo_t info{};
  while (waitid(P_PID, child.pid(), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  out.cost.wall = std::chrono::duration<double>(Clock::now() - start).count();
  out.cost.own_cpu = OwnCpu(child.pid());
  const int status = child.Wait(nullptr);
  out.cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!out.cost.ok) {
    std::fprintf(stderr, "%s ended with wait status %d: %s\n", path.c_str(), status,
                 err_text.c_str());
  }
  return out;
}

// A row of pairs as PrintPairedRow's, for a ratio that should be at least
// `goal` (rates over rates).
void PrintPairedAtLeast(const std::string& figure, const std::vector<double>& floors,
                        const std::vector<double>& values, int digits, std::string_view unit,
                        double goal) {
  std::vector<double> ratios;
  for (size_t i = 0; i < floors.size() && i < values.size(); ++i) {
    ratios.push_back(values[i] / floors[i]);
  }
  const double ratio = MedianOf(ratios);
  char range[64] = "";
  if (!ratios.empty()) {
    std::snprintf(range, sizeof range, " [%.2f-%.2f]",
                  *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
  }
  char goal_text[32];
  std::snprintf(goal_text, sizeof goal_text, ">= %.2g", goal);
  PrintRow(figure + range, Fixed(MedianOf(values), digits, unit),
           Fixed(MedianOf(floors), digits, unit), ratio, goal_text, ratio >= goal ? "yes" : "no");
}

// The whole text of a file; empty when there is none.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The games of a results file (JSON lines) that ended on time.
long CountTimeLosses(const std::string& results) {
  std::istringstream lines(ReadText(results));
  long count = 0;
  for (std::string line; std::getline(lines, line);) {
    count += line.find("\"reason\":\"time\"") != std::string::npos;
  }
  return count;
}

// The floor loop's own count ("floor_loop: N losses on time"); -1 when its
// standard error does not hold it.
long FloorTimeLosses(const std::string& err) {
  std::istringstream lines(err);
  long count = -1;
  for (std::string line; std::getline(lines, line);) {
    if (std::sscanf(line.c_str(), "floor_loop: %ld losses on time", &count) == 1) break;
  }
  return count;
}

// The tool's share of each move, in nanoseconds: the move times of `times`
// ("PID NANOSECONDS" lines) less the engine's own time of the same move in
// `stamps` ("PID READ_NS WRITE_NS" lines), matched per pid in order. The
// count of move times read, matched or not, goes to *timed.
std::vector<double> ToolShares(const std::string& times, const std::string& stamps,
                               long* timed) {
  std::map<long, std::vector<long long>> engine_ns;
  {
    std::istringstream in(ReadText(stamps));
    long pid;
    long long read_ns, write_ns;
    while (in >> pid >> read_ns >> write_ns) engine_ns[pid].push_back(write_ns - read_ns);
  }
  std::map<long, size_t> used;
  std::vector<double> shares;
  std::istringstream in(ReadText(times));
  long pid;
  long long took;
  for (*timed = 0; in >> pid >> took; ++*timed) {
    const std::vector<long long>& own = engine_ns[pid];
    size_t& k = used[pid];
    if (k < own.size()) shares.push_back(static_cast<double>(took - own[k++]));
  }
  return shares;
}

// The 99th percentile (nearest rank); NaN for none.
double Percentile99(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(v.size())));
  return v[std::max<size_t>(rank, 1) - 1];
}

// Raises the soft limit of open descriptors (which the programs started
// from here inherit) to what a match of `at_once` games at once needs:
// each engine holds three pipes, a pidfd and a file of its CPU times, and
// a pipe pair more while it is being started; the rest is room for the
// match's own files. False, with the reason in *why, when the hard limit
// is below it.
bool RoomForGames(long at_once, std::string* why) {
  const rlim_t want = static_cast<rlim_t>(at_once) * 2 * 6 + 256;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    *why = "getrlimit failed";
    return false;
  }
  if (limit.rlim_cur >= want) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < want) {
    *why = "the hard limit of open descriptors is " + std::to_string(limit.rlim_max) +
           ", below the " + std::to_string(want) + " needed";
    return false;
  }
  limit.rlim_cur = want;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    *why = "setrlimit of open descriptors to " + std::to_string(want) + " failed";
    return false;
  }
  return true;
}

// What the benchmark needs of its programs.
struct Programs {
  std::string dir;     // a directory of its own for the runs' files
  std::string engine;  // the test engine
  // The match's engines answer with moves the match's board accepts and
  // never pass (legal_moves.h), so a game lasts as long as -max-moves says.
  std::string Black(const std::string& extra) const {
    return engine + " analysis=none " + extra + " " + bench::peers::LegalMovesArgument(1);
  }
  std::string White(const std::string& extra) const {
    return engine + " analysis=none " + extra + " " + bench::peers::LegalMovesArgument(-1);
  }
  std::vector<std::string> Match(long at_once, long games, long moves,
                                 const std::string& extra, const std::string& clock) const {
    return {"-black",   Black(extra),    "-white",      White(extra),
            "-threads", std::to_string(at_once), "-games", std::to_string(games),
            "-max-moves", std::to_string(moves), "-time", clock};
  }
  std::vector<std::string> Floor(const std::vector<std::string>& options, long games,
                                 long moves, const std::string& extra) const {
    std::vector<std::string> args = options;
    args.push_back(std::to_string(games));
    args.push_back(std::to_string(moves));
    args.push_back(engine);
    args.push_back("analysis=none");
    // The words of `extra`, as the match splits its engines' command lines.
    std::istringstream words(extra);
    for (std::string word; words >> word;) args.push_back(word);
    return args;
  }
};

// The sizes of each part; the small run's keep the whole within a minute.
struct Counts {
  long scale_games;     // games at once of the scale rows
  long scale_moves;     // moves per game there
  long single_games;    // games played one at a time, the scale rows' floor
  int scale_rounds;
  long throughput_per;  // games per game at once in the throughput rows
  long throughput_moves;
  int throughput_rounds;
  long latency_moves;
  int latency_rounds;
  long time_moves;
};
constexpr Counts kFull{256, 342, 32, 3, 48, 20, 5, 200, 3, 10};
constexpr Counts kSmall{64, 100, 16, 2, 12, 20, 3, 60, 1, 4};

bool Scale(const Programs& p, const Counts& n, bool small) {
  const std::string at_once = std::to_string(n.scale_games) + " games at once" +
                              (small ? " (the small run's; 256 in the full)" : "");
  std::string why;
  if (!RoomForGames(n.scale_games, &why)) {
    for (const MatchDesign& d : kMatchDesigns) {
      PrintRow(at_once + ": match threads, peak, over 1 game at once" + d.label + ": skipped, " +
                   why,
               "-", "-", NAN, "<= 16 threads", "-");
      PrintRow(at_once + ": match CPU per move / 1 game at once" + d.label + ": skipped, " + why,
               "-", "-", NAN, "<= 1.3", "-");
    }
    return true;
  }
  struct Side {
    long peak_many = 0, peak_one = 0;
    std::vector<double> cpu_many, cpu_one;  // microseconds per move
  } sides[2];
  for (int r = 0; r < n.scale_rounds; ++r) {
    for (int d = 0; d < 2; ++d) {
      ScopedDesign design(kMatchDesigns[d]);
      const SampledCost one = RunSampled(
          MATCH_PATH, p.Match(1, n.single_games, n.scale_moves, "", "10m"));
      // Three games per place, so that every place holds a game (and its
      // engines) for most of the run, not only while the first ones last.
      const SampledCost many = RunSampled(
          MATCH_PATH, p.Match(n.scale_games, 3 * n.scale_games, n.scale_moves, "", "10m"));
      if (!one.cost.ok || !many.cost.ok) return false;
      Side& s = sides[d];
      s.peak_one = std::max(s.peak_one, one.peak_threads);
      s.peak_many = std::max(s.peak_many, many.peak_threads);
      s.cpu_one.push_back(one.cost.own_cpu * 1e6 /
                          static_cast<double>(n.single_games * n.scale_moves));
      s.cpu_many.push_back(many.cost.own_cpu * 1e6 /
                           static_cast<double>(3 * n.scale_games * n.scale_moves));
    }
  }
  for (int d = 0; d < 2; ++d) {
    const Side& s = sides[d];
    const double ratio = s.peak_one > 0 ? static_cast<double>(s.peak_many) /
                                              static_cast<double>(s.peak_one)
                                        : NAN;
    PrintRow(at_once + ": match threads, peak, over 1 game at once" + kMatchDesigns[d].label,
             std::to_string(s.peak_many) + " threads", std::to_string(s.peak_one) + " threads",
             ratio, "<= 16 threads", s.peak_many <= 16 ? "yes" : "no");
  }
  for (int d = 0; d < 2; ++d) {
    PrintPairedRow(at_once + ": match CPU per move / 1 game at once" + kMatchDesigns[d].label,
                   sides[d].cpu_one, sides[d].cpu_many, 1, "us", 1.3);
  }
  return true;
}

bool Throughput(const Programs& p, const Counts& n) {
  for (long at_once : {1L, 2L, 4L, 8L}) {
    const long games = n.throughput_per * at_once;
    std::vector<double> floor, match[2];  // games per second
    for (int r = 0; r < n.throughput_rounds; ++r) {
      const ProgramCost f = RunMeasured(
          FLOOR_PATH,
          p.Floor({"--at-once=" + std::to_string(at_once)}, games, n.throughput_moves, ""));
      if (!f.ok) return false;
      floor.push_back(static_cast<double>(games) / f.wall);
      for (int d = 0; d < 2; ++d) {
        ScopedDesign design(kMatchDesigns[d]);
        const ProgramCost m =
            RunMeasured(MATCH_PATH, p.Match(at_once, games, n.throughput_moves, "", "10m"));
        if (!m.ok) return false;
        match[d].push_back(static_cast<double>(games) / m.wall);
      }
    }
    for (int d = 0; d < 2; ++d) {
      PrintPairedAtLeast("throughput, " + std::to_string(at_once) + " at once, games of " +
                             std::to_string(n.throughput_moves) +
                             " moves: match / floor loop" + kMatchDesigns[d].label,
                         floor, match[d], 1, "games/s", 0.8);
    }
  }
  return true;
}

bool Latency(const Programs& p, const Counts& n) {
  constexpr long kAtOnce = 60;
  const std::string think = "pause=10";
  const std::string times = p.dir + "/times", stamps = p.dir + "/stamps";
  const auto fresh = [&] {
    std::filesystem::remove(times);
    std::filesystem::remove(stamps);
  };
  const std::string figure = "latency, 60 at once, moves of 10 ms: tool's share of a move, p99";
  if (std::string why; !RoomForGames(kAtOnce, &why)) {
    for (const MatchDesign& d : kMatchDesigns) {
      PrintRow(figure + ", match / floor loop" + d.label + ": skipped, " + why, "-", "-", NAN,
               "<= 1.2", "-");
    }
    return true;
  }
  std::vector<double> floor, match[2];  // the 99th percentiles, microseconds
  // Why a design's row has the floor's side alone; empty when it has both.
  std::string unmeasured[2];
  for (int r = 0; r < n.latency_rounds; ++r) {
    fresh();
    const ProgramCost f = RunMeasured(
        FLOOR_PATH, p.Floor({"--at-once=" + std::to_string(kAtOnce), "--move-times=" + times},
                            kAtOnce, n.latency_moves, think + " stamp=" + stamps));
    if (!f.ok) return false;
    long timed = 0;
    floor.push_back(Percentile99(ToolShares(times, stamps, &timed)) / 1e3);
    for (int d = 0; d < 2; ++d) {
      fresh();
      ScopedDesign design(kMatchDesigns[d]);
      ScopedEnv hook("BOTWIRE_MATCH_MOVE_TIMES", times.c_str());
      const ProgramCost m = RunMeasured(
          MATCH_PATH,
          p.Match(kAtOnce, kAtOnce, n.latency_moves, think + " stamp=" + stamps, "10m"));
      if (!m.ok) return false;
      const std::vector<double> shares = ToolShares(times, stamps, &timed);
      if (timed == 0) {
        unmeasured[d] = "the match wrote no move times (BOTWIRE_MATCH_MOVE_TIMES)";
      } else if (shares.empty()) {
        unmeasured[d] = "no move time of the match names an engine that stamped its move";
      }
      match[d].push_back(Percentile99(shares) / 1e3);
    }
  }
  fresh();
  for (int d = 0; d < 2; ++d) {
    if (!unmeasured[d].empty()) {
      PrintRow(figure + ", match / floor loop" + kMatchDesigns[d].label + ": " + unmeasured[d] +
                   ", floor only",
               "-", Fixed(MedianOf(floor), 1, "us"), NAN, "<= 1.2", "-");
    } else {
      PrintPairedRow(figure + ", match / floor loop" + kMatchDesigns[d].label, floor, match[d], 1,
                     "us", 1.2);
    }
  }
  return true;
}

bool LossesOnTime(const Programs& p, const Counts& n) {
  const std::string think = "pause=900";
  const std::string results = p.dir + "/results.jsonl";
  for (long at_once : {60L, 2L}) {
    // A few games at once leave the machine idle: nothing may lose there.
    const bool quiet = at_once <= 2;
    const std::string figure = "losses on time, " + std::to_string(at_once) +
                               " at once, 0+1x1s, moves of 900 ms, games of " +
                               std::to_string(n.time_moves) + " moves: match" +
                               (quiet ? " (quiet)" : " / floor loop");
    const char* goal = quiet ? "0" : "<= the floor's";
    if (std::string why; !RoomForGames(at_once, &why)) {
      for (const MatchDesign& d : kMatchDesigns) {
        PrintRow(figure + d.label + ": skipped, " + why, "-", "-", NAN, goal, "-");
      }
      continue;
    }
    std::string err;
    const ProgramCost f = RunMeasured(
        FLOOR_PATH,
        p.Floor({"--at-once=" + std::to_string(at_once), "--byoyomi=1"}, at_once, n.time_moves,
                think),
        0, &err);
    const long floor = FloorTimeLosses(err);
    if (!f.ok || floor < 0) return false;
    for (const MatchDesign& d : kMatchDesigns) {
      std::filesystem::remove(results);
      ScopedDesign design(d);
      std::vector<std::string> args = p.Match(at_once, at_once, n.time_moves, think, "0+1x1s");
      args.push_back("-results");
      args.push_back(results);
      if (!RunMeasured(MATCH_PATH, args).ok) return false;
      const long match = CountTimeLosses(results);
      const std::string of = " of " + std::to_string(at_once) + " games";
      const double ratio = floor > 0 ? static_cast<double>(match) / static_cast<double>(floor)
                                     : NAN;
      const bool met = quiet ? match == 0 : match <= floor;
      PrintRow(figure + d.label, std::to_string(match) + of, std::to_string(floor) + of, ratio,
               goal, met ? "yes" : "no");
    }
  }
  std::filesystem::remove(results);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  botwire::ReserveStandardDescriptors();
  std::vector<char*> args(argv, argv + argc);
  const bool small = bench::peers::SmallRun(&args);
  const Counts& n = small ? kSmall : kFull;
  char pattern[] = "/tmp/scale-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  Programs p{pattern, TESTENGINE_PATH};
  const bool ok = Scale(p, n, small) && Throughput(p, n) && Latency(p, n) && LossesOnTime(p, n);
  std::error_code ignored;
  std::filesystem::remove_all(p.dir, ignored);
  return ok ? 0 : 1;
}
