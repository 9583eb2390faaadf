// The driver executable (bin/botwire) in self-play against bench_peer,
// measured from outside, each figure beside a floor of the same run:
//
//   waiting   CPU seconds the driver uses per second of engine thinking,
//             over one game against a peer that takes 50 ms per move,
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
//   driver_bench            200 moves of 50 ms; 1,000 games; 256 MB
//   driver_bench --small    5 moves; 200 games; 16 MB (also with
//                           BENCH_SMALL=1)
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
#include "textutil/number.h"
#include "textutil/unicode.h"

namespace {

using bench::peers::Fixed;
using bench::peers::PrintRow;
using Clock = std::chrono::steady_clock;

constexpr int64_t kThinkMs = 50;

struct Sizes {
  int64_t moves = 200;   // moves of the waiting run
  int64_t games = 1000;  // games of the per-game run
  int64_t memory_bytes = int64_t{256} << 20;  // engine output of the memory rows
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

// The driver and both floors play at the same time (all of them mostly
// wait), so the run takes the time of one game. The driver's output goes
// to /dev/null: a reader here would add its wake-ups to the driver's
// writes.
bool WaitingCost() {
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
  const double value = CpuSeconds(usage) / thinking;
  PrintRow("waiting: driver CPU s per think s", Fixed(value, 5), Fixed(bare, 5), value / bare,
           "-", "-");
  PrintRow("waiting: driver / two-reader hand-off", Fixed(value, 5), Fixed(hand_off, 5),
           value / hand_off, "<= 2", value <= 2 * hand_off ? "yes" : "no");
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

// Engine output is held once: a fresh driver per row, its peak resident
// memory beyond that of a run with a one-line answer, per byte the engine
// wrote during the move.
bool MemoryCost() {
  const int64_t base = PeakKiB("");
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
  if (base < 0) return false;
  bool ok = true;
  for (const auto& [figure, args, goal] : rows) {
    const int64_t peak = PeakKiB(args);
    if (peak < 0) {
      ok = false;
      continue;
    }
    const double extra_mb = static_cast<double>(peak - base) / 1024;
    const double written_mb = static_cast<double>(sizes.memory_bytes) / (1 << 20);
    const double ratio = extra_mb / written_mb;
    PrintRow(figure + ": peak RSS beyond a short answer / bytes written",
             Fixed(extra_mb, 1, "MB"), Fixed(written_mb, 1, "MB"), ratio, "<= " + Fixed(goal, 1),
             ratio <= goal ? "yes" : "no");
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

bool PerGameCost() {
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
  struct Window {
    double ms_per_game = 0;  // median
    double rss_kib = 0;      // mean
    int64_t fds = 0;         // largest
  };
  auto measure = [&](size_t first) {
    Window w;
    std::vector<double> ms;
    for (size_t i = first; i < first + window; ++i) {
      ms.push_back(
          std::chrono::duration<double, std::milli>(samples[i + 1].at - samples[i].at).count());
      w.rss_kib += static_cast<double>(samples[i].rss_kib) / static_cast<double>(window);
      w.fds = std::max(w.fds, samples[i].fds);
    }
    std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
    w.ms_per_game = ms[ms.size() / 2];
    return w;
  };
  const Window early = measure(0);
  const Window late = measure(static_cast<size_t>(sizes.games) - window);
  const std::string span = std::to_string(window) + " games";
  PrintRow("per game: time (median), last/first " + span, Fixed(late.ms_per_game, 3, "ms"),
           Fixed(early.ms_per_game, 3, "ms"), late.ms_per_game / early.ms_per_game,
           "flat (<= 1.10)", late.ms_per_game <= 1.10 * early.ms_per_game ? "yes" : "no");
  PrintRow("per game: RSS (mean), last/first " + span, Fixed(late.rss_kib, 0, "KiB"),
           Fixed(early.rss_kib, 0, "KiB"), late.rss_kib / early.rss_kib, "flat (<= 1.05)",
           late.rss_kib <= 1.05 * early.rss_kib ? "yes" : "no");
  // A sample may catch the four descriptors of one game's link (three
  // pipe ends and the wake-up descriptor) not yet closed; a leak grows
  // with every game.
  const double fds_ratio = static_cast<double>(late.fds) / static_cast<double>(early.fds);
  PrintRow("per game: descriptors (most), last/first " + span, std::to_string(late.fds),
           std::to_string(early.fds), fds_ratio, "flat (first + 4)",
           late.fds <= early.fds + 4 ? "yes" : "no");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  botwire::ReserveStandardDescriptors();
  std::vector<char*> args(argv, argv + argc);
  if (bench::peers::SmallRun(&args)) sizes = Sizes{5, 200, int64_t{16} << 20};
  // Engines the driver leaves behind come to this process, which reaps
  // them, instead of to init.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // All run even when one fails; any failing fails the program.
  const bool waited = WaitingCost();
  const bool played = PerGameCost();
  const bool held = MemoryCost();
  return waited && played && held ? 0 : 1;
}
