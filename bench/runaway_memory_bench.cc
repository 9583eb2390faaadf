// The match's and the regression runner's memory against engines whose
// output does not stop, and the runner's -report of a very long record.
//
// Each figure is the peak resident size of the program's process, from
// wait4's rusage (ru_maxrss: the largest of the process and of the
// children it reaped, whose engines here are all far smaller), beside the
// same program against a quiet test engine, in the same run. The hostile
// engines:
//
//   answer   a shell engine that answers its genmove with "=ID D4" and then
//            writes short lines without end
//   line     the same, but "=ID D4 " and then one line without end
//   stderr   the test engine, writing 2,000,000 short lines ("flood K",
//            about 27 MB; 200,000 in the small run) on standard error
//            before it answers its genmove
//
// The match plays one game (-games 1), the hostile engine Black, a quiet
// test engine White; the runner runs a file of one test. The first two end
// by the sessions' answer cap (the engine is killed, the move a forfeit,
// the test an error), the third by the engine's own answer. Goal: at most
// the quiet peak plus twice SessionOptions::max_answer_bytes (2 MiB).
//
// The report row: the runner with -report on a file that loads a generated
// record of 300,000 moves and fails its one test, so that the report
// draws the position, beside the same file on a 10-move record. Goal: at
// most the 10-move peak plus 300 bytes per node of the record.
//
// A peak is known only once a process has ended: the pairs are whole runs,
// one of each side right after the other, the quiet one first in every
// other pair (bench/peers/measured_run.h); each row is the median of the
// pairs' ratios, with their range, and its goal is reckoned from the
// median floor.
//
//   runaway_memory_bench           five pairs a row
//   runaway_memory_bench --small   three pairs a row, the smaller flood
//                                  (also with BENCH_SMALL=1)
//
// Prints the "@row" lines of the suite's table (see bench/run.sh). A run
// that does not end by itself within 60 s, or grows past 8 GiB resident, is
// killed; the program then exits with 1, as it does when a run fails or
// ends with an unexpected status. The figures never fail it.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/peers/child.h"
#include "bench/peers/measured_run.h"
#include "botwire/session_options.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kRunPatience{60};
constexpr int64_t kMaxRssKiB = int64_t{8} << 20;  // 8 GiB
constexpr int64_t kRecordMoves = 300'000;
constexpr int64_t kShortRecordMoves = 10;
constexpr double kBytesPerNode = 300;

int pairs = 5;
int64_t flood_lines = 2'000'000;

// A GTP engine that answers everything at once, empty, except its first
// genmove (or reg_genmove), after which it writes without end: lines with
// "answer", one line with "line".
constexpr char kHostileEngine[] = R"(#!/bin/sh
while read -r id command rest; do
  case "$command" in
    genmove|reg_genmove)
      if [ "$1" = line ]; then
        printf '=%s D4 ' "$id"
        exec tr '\000' x </dev/zero
      fi
      printf '=%s D4\n' "$id"
      exec yes 'info move D4 visits 1 winrate 5000 prior 100 order 0 pv D4 Q16' ;;
    quit) printf '=%s\n\n' "$id"; exit 0 ;;
    *) printf '=%s\n\n' "$id" ;;
  esac
done
)";

// The resident size of process `pid` in KiB (VmRSS), 0 when unknown.
int64_t RssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      int64_t kib = 0;
      status >> kib;
      return kib;
    }
  }
  return 0;
}

// Runs `path` with `args` to its end (standard input closed, output on
// /dev/null, standard error read and its tail kept for a message) and
// returns its peak resident size in MB; NaN when it failed to start, was
// killed by the watchdog, or ended other than with one of `statuses`.
double PeakMB(const std::string& path, const std::vector<std::string>& args,
              const std::vector<int>& statuses) {
  bench::peers::Child child;
  std::string error;
  if (!child.Start(path, args, &error, /*null_output=*/true)) {
    std::fprintf(stderr, "runaway_memory_bench: %s\n", error.c_str());
    return NAN;
  }
  child.CloseInput();
  const Clock::time_point deadline = Clock::now() + kRunPatience;
  std::string tail;
  bool killed = false;
  char buf[4096];
  for (;;) {
    // A short poll bounds each look at the watchdog; the run ends the wait.
    pollfd p = {child.err(), POLLIN, 0};
    const int ready = poll(&p, 1, 200);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      const ssize_t n = read(child.err(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      tail.append(buf, static_cast<size_t>(n));
      if (tail.size() > 8192) tail.erase(0, tail.size() - 4096);
    }
    if (Clock::now() > deadline || RssKiB(child.pid()) > kMaxRssKiB) {
      kill(child.pid(), SIGKILL);
      killed = true;
      break;
    }
  }
  rusage usage{};
  const int status = child.Wait(&usage);
  bool expected = false;
  for (int want : statuses) expected |= WIFEXITED(status) && WEXITSTATUS(status) == want;
  if (killed || !expected) {
    std::fprintf(stderr, "runaway_memory_bench: %s %s (wait status %d)%s\n%s\n", path.c_str(),
                 args.empty() ? "" : args.back().c_str(), status,
                 killed ? ": killed, over its time or memory" : "", tail.c_str());
    return NAN;
  }
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Writes an SGF record of `moves` moves on 19x19 to `path`, Black and
// White in turn, the points taken in order and round again (the board
// follows records as they are, so a move on a stone is laid all the same).
// Streamed, so that this process stays small: a child's peak counts the
// resident size it was forked with.
void WriteRecord(const std::string& path, int64_t moves) {
  std::ofstream out(path, std::ios::binary);
  out << "(;GM[1]FF[4]SZ[19]";
  for (int64_t i = 0; i < moves; ++i) {
    const int64_t point = i % 361;
    out << (i % 2 == 0 ? ";B[" : ";W[") << static_cast<char>('a' + point % 19)
        << static_cast<char>('a' + point / 19) << "]";
  }
  out << ")\n";
}

// `n` with a comma between each three digits: "2,000,000".
std::string Thousands(int64_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One row: `pairs` pairs of runs, the floor's and the figure's; the goal
// is at most the median floor plus `extra_mb`. False when a run failed.
bool Row(const std::string& figure, const std::function<double()>& floor_run,
         const std::function<double()>& figure_run, double extra_mb, const std::string& extra) {
  std::vector<double> floors, values;
  auto side = [](std::vector<double>* into, const std::function<double()>& run) {
    into->push_back(run());
    return !std::isnan(into->back());
  };
  if (!bench::peers::Interleave(pairs, {[&] { return side(&floors, floor_run); },
                                        [&] { return side(&values, figure_run); }})) {
    return false;
  }
  const double floor = bench::peers::MedianOf(floors);
  const double limit = (floor + extra_mb) / floor;
  char text[64];
  std::snprintf(text, sizeof text, "<= %.2f (%s)", limit, extra.c_str());
  bench::peers::PrintPairedRow(figure, floors, values, 1, "MB",
                               bench::peers::Goal::AtMost(limit).Shown(text));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  if (bench::peers::SmallRun(&args)) {
    pairs = 3;
    flood_lines = 200'000;
  }
  char pattern[] = "/tmp/runaway-memory-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::fprintf(stderr, "runaway_memory_bench: mkdtemp: %d\n", errno);
    return 1;
  }
  const std::string dir = pattern;
  const std::string hostile = dir + "/hostile.sh";
  WriteText(hostile, kHostileEngine);
  std::filesystem::permissions(hostile, std::filesystem::perms::owner_all);
  WriteText(dir + "/one.tst", "boardsize 19\n1 reg_genmove black\n#? [.*]\n");
  WriteRecord(dir + "/long.sgf", kRecordMoves);
  WriteRecord(dir + "/short.sgf", kShortRecordMoves);
  std::fprintf(stderr, "runaway_memory_bench: own resident size %lld KiB\n",
               static_cast<long long>(RssKiB(getpid())));
  // The test fails (the engine answers nothing), so the report draws it.
  WriteText(dir + "/long.tst", "loadsgf long.sgf\n1 reg_genmove black\n#? [A1]\n");
  WriteText(dir + "/short.tst", "loadsgf short.sgf\n1 reg_genmove black\n#? [A1]\n");

  const std::string quiet = TESTENGINE_PATH " analysis=none";
  const std::string flood = " flood:genmove=" + std::to_string(flood_lines) +
                            " flood:reg_genmove=" + std::to_string(flood_lines);
  auto match = [&](const std::string& black) {
    std::filesystem::remove_all(dir + "/sgf");
    return PeakMB(MATCH_PATH, {"-black", black, "-white", quiet, "-games", "1", "-sgf-dir",
                               dir + "/sgf"},
                  {0});
  };
  auto regress = [&](const std::string& engine, const std::string& file,
                     const std::vector<int>& statuses, bool report) {
    std::vector<std::string> run = {"-engine", engine, "-threads", "1"};
    if (report) {
      std::filesystem::remove_all(dir + "/report");
      run.insert(run.end(), {"-report", dir + "/report"});
    }
    run.push_back(dir + "/" + file);
    return PeakMB(REGRESS_PATH, run, statuses);
  };

  const double cap_mb = 2.0 * static_cast<double>(botwire::SessionOptions().max_answer_bytes) /
                        (1024 * 1024);
  const std::string cap_text = "quiet + " + bench::peers::Fixed(cap_mb, 0, "MiB");
  const std::string flood_text = Thousands(flood_lines) + " short stderr lines";
  const struct {
    std::string what;
    std::string match_black;     // the match's Black
    std::string regress_engine;  // the runner's engine
    int regress_status;          // an error (1), or a pass (0)
  } kinds[] = {
      {"endless answer", hostile + " answer", hostile + " answer", 1},
      {flood_text, quiet + " moves=resign" + flood, quiet + flood, 0},
      {"one endless line", hostile + " line", hostile + " line", 1},
  };
  bool ok = true;
  for (const auto& kind : kinds) {
    ok &= Row("memory: match, " + kind.what + ": peak RSS / quiet engine",
              [&] { return match(quiet + " moves=resign"); },
              [&] { return match(kind.match_black); }, cap_mb, cap_text);
    ok &= Row("memory: regress, " + kind.what + ": peak RSS / quiet engine",
              [&] { return regress(quiet, "one.tst", {0}, false); },
              [&] { return regress(kind.regress_engine, "one.tst", {kind.regress_status}, false); },
              cap_mb, cap_text);
  }
  const double nodes = static_cast<double>(kRecordMoves + 1);
  ok &= Row("memory: regress -report, " + Thousands(kRecordMoves) +
                "-move record: peak RSS / " + Thousands(kShortRecordMoves) + "-move record",
            [&] { return regress(quiet, "short.tst", {1}, true); },
            [&] { return regress(quiet, "long.tst", {1}, true); },
            kBytesPerNode * nodes / (1024 * 1024), "short + 300 B/node");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
