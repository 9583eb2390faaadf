// floor_loop: the floor of the match program's cost, a loop that does what
// a match does and nothing else.
//
//   floor_loop [--at-once=N] [--byoyomi=S] [--move-times=PATH] GAMES MOVES ENGINE [ARG...]
//
// For each game it starts two engines (ENGINE with its ARGs; they must
// write nothing on standard error, which nobody reads), asks each "name"
// and "version" and sends it the set-up a match sends ("boardsize 19",
// "clear_board", "komi 7.5", "time_settings 600 0 0"), then MOVES moves:
// "time_left C 600 0" and "genmove C" to the mover, "play C VERTEX" to the
// other; then "quit" to both and waits for them. Around each genmove it
// reads the mover's CPU time from its /proc/PID/stat, opened once per
// engine, with one pread on each side, as the match does. Reads and writes
// block; within a game nothing else runs.
//
//   --at-once=N       N games at once (default 1): N threads, each playing
//                     one game after another from a shared count until GAMES
//                     have started, as the match's workers of its old design
//                     do. Each thread is the single-threaded loop above.
//   --byoyomi=S       the clock of "-time 0+1xSs": "time_settings 0 S 1" and
//                     "time_left C S 1"; a genmove whose measured time is
//                     over S seconds loses the game on time, which ends it
//                     there (both engines are told "quit"). The count of such
//                     games goes to standard error at the end, as the line
//                     "floor_loop: N losses on time".
//   --move-times=PATH for each genmove, appends "PID NANOSECONDS\n" to PATH
//                     (one write on an O_APPEND descriptor): the mover's pid
//                     and the move's measured time, from right before the
//                     write of "genmove C" to right after the read that
//                     completes its answer.
//
// Exits with 1 when an engine fails or ends early (the other games of the
// run still end), with 2 on a usage error.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/fdio.h"
#include "base/proc_stat.h"
#include "bench/peers/child.h"

namespace {

// One pread of a /proc/PID/stat kept open and its parse: what the match
// does around a genmove (the figures themselves are not needed here, only
// the cost of getting them).
void ReadStat(int fd) {
  char buf[1024];
  if (fd < 0) return;
  const ssize_t n = pread(fd, buf, sizeof buf, 0);
  botwire::ProcStat stat;
  if (n > 0) (void)botwire::ParseProcStat(std::string_view(buf, static_cast<size_t>(n)), &stat);
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// Sends one command and reads to the end of its answer (a blank line);
// stores the answer's first line after "= " in *answer, and when
// `elapsed_ns` is not null the nanoseconds from before the write to the
// read that completed the answer.
bool Exchange(bench::peers::Child& engine, const std::string& command, std::string* pending,
              std::string* answer, int64_t* elapsed_ns = nullptr) {
  const std::string line = command + "\n";
  const int64_t start = elapsed_ns != nullptr ? MonotonicNs() : 0;
  for (size_t at = 0; at < line.size();) {
    const ssize_t n = write(engine.in(), line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  for (;;) {
    const size_t end = pending->find("\n\n");
    if (end != std::string::npos) {
      if (elapsed_ns != nullptr) *elapsed_ns = MonotonicNs() - start;
      if (pending->empty() || (*pending)[0] != '=') return false;
      const size_t space = pending->find(' ');
      *answer = space < end ? pending->substr(space + 1, end - space - 1) : "";
      pending->erase(0, end + 2);
      return true;
    }
    char buf[4096];
    const ssize_t n = read(engine.out(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending->append(buf, static_cast<size_t>(n));
  }
}

struct Settings {
  std::string path;
  std::vector<std::string> args;
  long moves = 0;
  long byoyomi = 0;     // seconds of the one period; 0: the absolute 600 s
  int move_times = -1;  // the descriptor of --move-times, or -1
};

// Plays one game; a loss on time sets *lost and ends the game early.
bool PlayGame(const Settings& s, bool* lost) {
  bench::peers::Child engines[2];
  std::string pending[2], answer, error;
  for (auto& e : engines) {
    if (!e.Start(s.path, s.args, &error)) {
      std::fprintf(stderr, "floor_loop: %s\n", error.c_str());
      return false;
    }
  }
  int stat_fd[2];
  for (int i = 0; i < 2; ++i) {
    stat_fd[i] = open(botwire::ProcStatPath(engines[i].pid()).c_str(), O_RDONLY | O_CLOEXEC);
  }
  struct CloseStats {
    int* fds;
    ~CloseStats() {
      for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) close(fds[i]);
      }
    }
  } close_stats{stat_fd};
  const std::string period = std::to_string(s.byoyomi);
  const std::string clock = s.byoyomi > 0 ? "time_settings 0 " + period + " 1"
                                          : "time_settings 600 0 0";
  const std::string left = s.byoyomi > 0 ? " " + period + " 1" : " 600 0";
  const int64_t limit_ns = int64_t{s.byoyomi} * 1000000000;
  for (int i = 0; i < 2; ++i) {
    for (const std::string& c : {std::string("name"), std::string("version"),
                                 std::string("boardsize 19"), std::string("clear_board"),
                                 std::string("komi 7.5"), clock}) {
      if (!Exchange(engines[i], c, &pending[i], &answer)) return false;
    }
  }
  *lost = false;
  for (long m = 0; m < s.moves && !*lost; ++m) {
    const int mover = static_cast<int>(m % 2);
    const std::string colour = mover == 0 ? "B" : "W";
    int64_t took = 0;
    if (!Exchange(engines[mover], "time_left " + colour + left, &pending[mover], &answer)) {
      return false;
    }
    ReadStat(stat_fd[mover]);
    if (!Exchange(engines[mover], "genmove " + colour, &pending[mover], &answer, &took)) {
      return false;
    }
    ReadStat(stat_fd[mover]);
    if (s.move_times >= 0) {
      botwire::WriteAll(s.move_times,
                        std::to_string(engines[mover].pid()) + " " + std::to_string(took) + "\n");
    }
    if (limit_ns > 0 && took > limit_ns) {
      *lost = true;
    } else if (!Exchange(engines[1 - mover], "play " + colour + " " + answer,
                         &pending[1 - mover], &answer)) {
      return false;
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (!Exchange(engines[i], "quit", &pending[i], &answer)) return false;
    engines[i].CloseInput();
    engines[i].Wait(nullptr);
  }
  return true;
}

// "--NAME=VALUE" as a number of at least `low`; false when `arg` is not it.
bool NumberOption(std::string_view arg, std::string_view name, long low, long* out) {
  if (arg.substr(0, name.size()) != name) return false;
  char* end = nullptr;
  const std::string text(arg.substr(name.size()));
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < low) return false;
  *out = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr char kUsage[] =
      "usage: floor_loop [--at-once=N] [--byoyomi=S] [--move-times=PATH] GAMES MOVES ENGINE "
      "[ARG...]\n";
  signal(SIGPIPE, SIG_IGN);
  Settings s;
  long at_once = 1;
  int first = 1;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    const std::string_view arg = argv[first];
    if (NumberOption(arg, "--at-once=", 1, &at_once) ||
        NumberOption(arg, "--byoyomi=", 1, &s.byoyomi)) {
      continue;
    }
    if (arg.starts_with("--move-times=")) {
      const std::string path(arg.substr(std::strlen("--move-times=")));
      s.move_times = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (s.move_times < 0) {
        std::fprintf(stderr, "floor_loop: open %s: %s\n", path.c_str(), std::strerror(errno));
        return 2;
      }
      continue;
    }
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (argc - first < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const long games = std::strtol(argv[first], nullptr, 10);
  s.moves = std::strtol(argv[first + 1], nullptr, 10);
  s.path = argv[first + 2];
  s.args.assign(argv + first + 3, argv + argc);

  std::atomic<long> next{0};
  std::atomic<long> losses{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    while (!failed.load() && next.fetch_add(1) < games) {
      bool lost = false;
      if (!PlayGame(s, &lost)) failed.store(true);
      if (lost) losses.fetch_add(1);
    }
  };
  std::vector<std::thread> threads;
  for (long i = 1; i < at_once; ++i) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  if (s.byoyomi > 0) std::fprintf(stderr, "floor_loop: %ld losses on time\n", losses.load());
  return failed.load() ? 1 : 0;
}
