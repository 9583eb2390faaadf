// The driver executable (bin/botwire) in self-play against bench_peer,
// measured from outside, each figure beside a floor of the same run:
//
//   waiting   CPU seconds the driver uses per second of engine thinking,
//             over a game against a peer that takes 50 ms per move,
//             beside a client on one thread that plays the same moves
//             against the same peer with blocking poll() calls, and a
//             client of two reader threads and a waiting caller (the
//             link's architecture with nothing else)
//   per game  the driver's wall time, resident memory and descriptors per
//             game over many one-move games against a fast peer: the last
//             tenth of the games beside the first tenth
//   memory    the driver's peak resident memory (from wait4) in a one-move
//             game whose answer line is 256 MB long, in one during which
//             the peer writes 256 MB of other lines on standard error, and
//             in one during which it writes 256 MB of candidate lines (the
//             analysis the driver counts), each beyond that of a game with
//             a short answer, per byte the peer wrote
//
//   driver_bench            seven games of 100 moves of 50 ms; seven runs
//                           of 1,000 games; six pairs of 256 MB a row
//   driver_bench --small    five games of 5 moves; five runs of 200 games;
//                           five pairs of 16 MB a row (also with
//                           BENCH_SMALL=1)
//
// Every ratio is the median of per-round ratios, shown with their range
// (bench/peers/measured_run.h). The waiting run's driver and its two
// floors play at the same time, so each round measures all three under
// the same load. The other rows' two sides cannot share one run: the first
// and the last games of a driver's run, or a peak known only once a whole
// driver has ended. Their pairs are whole runs: one run for each pair of
// windows, and for the memory rows a run with the short answer and one
// with the long output right after each other, the short one first in
// every other pair.
//
// The driver's CPU time is its own only: the peer of the waiting run
// lingers after its input ends and dies with the driver, so the driver never
// reaps it and its time is never added to the driver's. This program is the
// child subreaper of the run, and reaps every engine the driver leaves.
// Prints the "@row" lines of the suite's table (see bench/run.sh). Exits
// with 1 when the driver or a peer does not run to its end; the figures
// never fail it.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/fdio.h"
#include "bench/peers/child.h"
#include "bench/peers/hand_off.h"
#include "bench/peers/measured_run.h"
#include "textutil/number.h"
#include "textutil/unicode.h"

namespace {

using bench::peers::Fixed;
using bench::peers::Goal;
using bench::peers::MedianOf;
using bench::peers::PrintRatioRow;
using bench::peers::Ratios;
using Clock = std::chrono::steady_clock;

constexpr int64_t kThinkMs = 50;

struct Sizes {
  int64_t moves = 100;   // moves of a waiting round
  int64_t games = 1000;  // games of a per-game run
  int64_t memory_bytes = int64_t{256} << 20;  // engine output of the memory rows
  int waiting_rounds = 7;
  int game_runs = 7;
  int memory_pairs = 6;
};
Sizes sizes;

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double CpuSeconds(const rusage& u) { return Seconds(u.ru_utime) + Seconds(u.ru_stime); }

// Reaps every child left, the engines the driver left behind included.
void ReapAll() {
  while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
}

// Reports a driver that did not end well, with what it said on standard
// error. True when it ended with status 0.
bool EndedWell(bench::peers::Child& driver, int status) {
  if (status == 0) return true;
  std::string err_text;
  char buf[4096];
  for (ssize_t n; (n = read(driver.err(), buf, sizeof buf)) > 0;) {
    err_text.append(buf, static_cast<size_t>(n));
  }
  std::fprintf(stderr, "driver_bench: the driver ended with wait status %d: %s\n", status,
               err_text.c_str());
  return false;
}

// Runs the driver with `args` to its end and reaps what it leaves. Calls
// on_line(line, driver pid) for every line of its standard output as it
// comes. Returns true when it ended with status 0; otherwise prints why.
template <typename OnLine>
bool RunDriver(const std::vector<std::string>& args, OnLine on_line) {
  bench::peers::Child driver;
  std::string error;
  if (!driver.Start(DRIVER_PATH, args, &error)) {
    std::fprintf(stderr, "driver_bench: %s\n", error.c_str());
    return false;
  }
  driver.CloseInput();
  std::string pending;
  char buf[4096];
  for (;;) {
    ssize_t n = read(driver.out(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1) {
      on_line(std::string_view(pending).substr(start, lf - start), driver.pid());
    }
    pending.erase(0, start);
  }
  const int status = driver.Wait(nullptr);
  ReapAll();
  return EndedWell(driver, status);
}

// The commands of the waiting run's game through `exchange` (a callable
// taking a command, true when it was answered). False when one fails.
template <typename Exchange>
bool PlayWaitingGame(Exchange exchange) {
  bool ok = exchange("version") && exchange("clear_board");
  for (int64_t m = 0; ok && m < sizes.moves; ++m) ok = exchange(m % 2 == 0 ? "genmove B" : "genmove W");
  if (!ok) std::fprintf(stderr, "driver_bench: the peer failed\n");
  return ok;
}

double ThreadSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return CpuSeconds(usage);
}

bool StartThinkingPeer(bench::peers::Child* peer) {
  std::string error;
  if (peer->Start(PEER_PATH, {"think=" + std::to_string(kThinkMs)}, &error)) return true;
  std::fprintf(stderr, "driver_bench: %s\n", error.c_str());
  return false;
}

// The floor of the waiting run: the game from the calling thread alone,
// with poll(). Returns its CPU seconds, or NaN.
double BareClientSeconds() {
  const double start = ThreadSeconds();
  {
    bench::peers::Child peer;
    if (!StartThinkingPeer(&peer)) return NAN;
    std::string err_text;
    if (!PlayWaitingGame([&](std::string_view command) {
          return bench::peers::PollExchange(peer, command, 4096, &err_text);
        })) {
      return NAN;
    }
  }
  return ThreadSeconds() - start;
}

// The link's architecture with nothing else: two reader threads hand the
// lines to the calling thread. Returns the CPU seconds of all three, or NaN.
double HandOffClientSeconds() {
  const double start = ThreadSeconds();
  double readers = 0;
  {
    bench::peers::Child peer;
    if (!StartThinkingPeer(&peer)) return NAN;
    bench::peers::HandOff hand_off(peer, /*collect_err=*/true);
    std::string err_text;
    if (!PlayWaitingGame(
            [&](std::string_view command) { return hand_off.Exchange(command, &err_text); })) {
      return NAN;
    }
    hand_off.Stop();
    readers = hand_off.ReaderSeconds();
  }
  return ThreadSeconds() - start + readers;
}

// The CPU seconds per think second of the driver and both floors, from one
// round in which they play at the same time (all of them mostly wait), so
// the round takes the time of one game. The driver's output goes to
// /dev/null: a reader here would add its wake-ups to the driver's writes.
struct WaitingRound {
  double driver = NAN, bare = NAN, hand_off = NAN;
};

bool PlayWaitingRound(WaitingRound* round) {
  const double thinking = static_cast<double>(sizes.moves * kThinkMs) / 1000;
  const std::string shell =
      std::string(PEER_PATH) + " think=" + std::to_string(kThinkMs) + " linger";
  bench::peers::Child driver;
  std::string error;
  if (!driver.Start(DRIVER_PATH,
                    {"-shell", shell, "-game", "1", "-move", std::to_string(sizes.moves)},
                    &error, /*null_output=*/true)) {
    std::fprintf(stderr, "driver_bench: %s\n", error.c_str());
    return false;
  }
  driver.CloseInput();
  double hand_off = NAN;
  std::thread hand_off_client([&hand_off, thinking] { hand_off = HandOffClientSeconds() / thinking; });
  const double bare = BareClientSeconds() / thinking;
  hand_off_client.join();
  rusage usage{};
  const int status = driver.Wait(&usage);
  ReapAll();
  if (!EndedWell(driver, status) || std::isnan(bare) || std::isnan(hand_off)) return false;
  *round = {CpuSeconds(usage) / thinking, bare, hand_off};
  return true;
}

bool WaitingCost() {
  std::vector<double> driver, bare, hand_off;
  for (int r = 0; r < sizes.waiting_rounds; ++r) {
    WaitingRound round;
    if (!PlayWaitingRound(&round)) return false;
    driver.push_back(round.driver);
    bare.push_back(round.bare);
    hand_off.push_back(round.hand_off);
  }
  const std::string value = Fixed(MedianOf(driver), 5);
  PrintRatioRow("waiting: driver CPU s per think s", value, Fixed(MedianOf(bare), 5),
                Ratios(driver, bare), Goal::None());
  PrintRatioRow("waiting: driver / two-reader hand-off", value, Fixed(MedianOf(hand_off), 5),
                Ratios(driver, hand_off), Goal::AtMost(2));
  return true;
}

// The driver's peak resident memory in KiB over one game of one move
// against the peer with `peer_args` (and 3 analysis lines), its output to
// /dev/null; -1 when it did not end well.
int64_t PeakKiB(const std::string& peer_args) {
  bench::peers::Child driver;
  std::string error;
  if (!driver.Start(DRIVER_PATH,
                    {"-shell", std::string(PEER_PATH) + " lines=3 " + peer_args, "-move", "1"},
                    &error, /*null_output=*/true)) {
    std::fprintf(stderr, "driver_bench: %s\n", error.c_str());
    return -1;
  }
  driver.CloseInput();
  rusage usage{};
  const int status = driver.Wait(&usage);
  ReapAll();
  if (!EndedWell(driver, status)) return -1;
  return usage.ru_maxrss;
}

// Engine output is held once: a fresh driver per run, the peak resident
// memory of a run with the long output beyond that of a run with a
// one-line answer right before or after it, per byte the engine wrote
// during the move.
bool MemoryCost() {
  const std::string bytes = std::to_string(sizes.memory_bytes);
  const std::string mb = std::to_string(sizes.memory_bytes >> 20) + " MB";
  const struct {
    std::string figure;
    std::string args;
    double goal;
  } rows[] = {
      {"memory: " + mb + " answer line", "answer=" + bytes, 1.5},
      {"memory: " + mb + " of stderr lines", "errbytes=" + bytes, 1.5},
      // Every line a candidate: the analysis check counts them all.
      {"memory: " + mb + " of analysis lines", "candbytes=" + bytes, 1.2},
  };
  const double written_mb = static_cast<double>(sizes.memory_bytes) / (1 << 20);
  bool ok = true;
  for (const auto& row : rows) {
    // Plain references, not a structured binding: the lambda below
    // captures `args`, and Clang before 16 cannot capture a binding.
    const std::string& figure = row.figure;
    const std::string& args = row.args;
    const double goal = row.goal;
    std::vector<double> base, peak;  // KiB
    auto run = [](std::vector<double>* into, const std::string& peer_args) {
      const int64_t kib = PeakKiB(peer_args);
      into->push_back(static_cast<double>(kib));
      return kib >= 0;
    };
    if (!bench::peers::Interleave(sizes.memory_pairs, {[&] { return run(&base, ""); },
                                                       [&] { return run(&peak, args); }})) {
      ok = false;
      continue;
    }
    std::vector<double> extra_mb, ratios;
    for (size_t i = 0; i < base.size(); ++i) {
      extra_mb.push_back((peak[i] - base[i]) / 1024);
      ratios.push_back(extra_mb.back() / written_mb);
    }
    PrintRatioRow(figure + ": peak RSS beyond a short answer / bytes written",
                  Fixed(MedianOf(extra_mb), 1, "MB"), Fixed(written_mb, 1, "MB"), ratios,
                  Goal::AtMost(goal));
  }
  return ok;
}

// The second number of /proc/PID/statm: resident pages. 0 when unreadable.
int64_t ResidentKiB(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/statm";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[256];
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  if (n <= 0) return 0;
  std::vector<std::string_view> fields =
      textutil::SplitFields(std::string_view(buf, static_cast<size_t>(n)));
  int64_t pages = 0;
  if (fields.size() < 2 || textutil::ParseInt64(fields[1], &pages) != textutil::NumberStatus::kOk) {
    return 0;
  }
  return pages * (sysconf(_SC_PAGESIZE) / 1024);
}

// The descriptors open in process `pid`; 0 when it cannot be read.
int64_t OpenDescriptors(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return 0;
  int64_t count = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

// One sample, taken as the driver says a game starts.
struct Sample {
  Clock::time_point at;
  int64_t rss_kib = 0;
  int64_t fds = 0;
};

// What the first and the last tenth of the games of one run showed.
struct Window {
  double ms_per_game = 0;  // median
  double rss_kib = 0;      // mean
  int64_t fds = 0;         // largest
};

// One driver's run of many one-move games; its first and last windows in
// *early and *late.
bool PerGameRun(Window* early, Window* late) {
  std::vector<Sample> samples;
  samples.reserve(static_cast<size_t>(sizes.games) + 1);
  const std::string peer_line = PEER_PATH;
  const bool ok = RunDriver(
      {"-shell", peer_line, "-game", std::to_string(sizes.games), "-move", "1"},
      [&samples](std::string_view line, pid_t pid) {
        if (!line.starts_with("Before Game Start: ")) return;
        samples.push_back({Clock::now(), ResidentKiB(pid), OpenDescriptors(pid)});
      });
  if (!ok) return false;
  if (static_cast<int64_t>(samples.size()) != sizes.games) {
    std::fprintf(stderr, "driver_bench: %zu games seen, %lld expected\n", samples.size(),
                 static_cast<long long>(sizes.games));
    return false;
  }
  // The end of the last game: the driver's output has ended.
  samples.push_back({Clock::now(), 0, 0});

  const size_t window = static_cast<size_t>(sizes.games / 10);
  // The samples are taken while the driver runs on, so each one may fall
  // before or after a game's link is torn down: the window's median game
  // time and its largest descriptor count are steadier than their means.
  auto measure = [&](size_t first) {
    Window w;
    std::vector<double> ms;
    for (size_t i = first; i < first + window; ++i) {
      ms.push_back(
          std::chrono::duration<double, std::milli>(samples[i + 1].at - samples[i].at).count());
      w.rss_kib += static_cast<double>(samples[i].rss_kib) / static_cast<double>(window);
      w.fds = std::max(w.fds, samples[i].fds);
    }
    w.ms_per_game = MedianOf(ms);
    return w;
  };
  *early = measure(0);
  *late = measure(static_cast<size_t>(sizes.games) - window);
  return true;
}

// Each run is one pair: its last tenth of the games beside its first.
bool PerGameCost() {
  std::vector<double> early_ms, late_ms, early_rss, late_rss, early_fds, late_fds;
  for (int r = 0; r < sizes.game_runs; ++r) {
    Window early, late;
    if (!PerGameRun(&early, &late)) return false;
    early_ms.push_back(early.ms_per_game);
    late_ms.push_back(late.ms_per_game);
    early_rss.push_back(early.rss_kib);
    late_rss.push_back(late.rss_kib);
    early_fds.push_back(static_cast<double>(early.fds));
    late_fds.push_back(static_cast<double>(late.fds));
  }
  const std::string span = std::to_string(sizes.games / 10) + " games";
  bench::peers::PrintPairedRow("per game: time (median), last/first " + span, early_ms, late_ms,
                               3, "ms", Goal::AtMost(1.10).Shown("flat (<= 1.10)"));
  bench::peers::PrintPairedRow("per game: RSS (mean), last/first " + span, early_rss, late_rss, 0,
                               "KiB", Goal::AtMost(1.05).Shown("flat (<= 1.05)"));
  // A sample may catch the four descriptors of one game's link (three
  // pipe ends and the wake-up descriptor) not yet closed; a leak grows
  // with every game.
  const double first = MedianOf(early_fds);
  bench::peers::PrintPairedRow("per game: descriptors (most), last/first " + span, early_fds,
                               late_fds, 0, "",
                               Goal::AtMost((first + 4) / first).Shown("flat (first + 4)"));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  botwire::ReserveStandardDescriptors();
  std::vector<char*> args(argv, argv + argc);
  if (bench::peers::SmallRun(&args)) sizes = Sizes{5, 200, int64_t{16} << 20, 5, 5, 5};
  // Engines the driver leaves behind come to this process, which reaps
  // them, instead of to init.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // All run even when one fails; any failing fails the program.
  const bool waited = WaitingCost();
  const bool played = PerGameCost();
  const bool held = MemoryCost();
  return waited && played && held ? 0 : 1;
}
