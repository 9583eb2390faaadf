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
// test a reg_genmove in a position of the corpus). The two sides run
// interleaved over three rounds; the row shows the median of the paired
// ratios and their range. A second row shows the runner's own CPU (read
// from /proc/PID/stat once it has ended and before it is reaped) over the
// CPU of the engines it reaped.
//
//   regress_bench            4 tests a unit
//   regress_bench --small    1 test a unit (also with BENCH_SMALL=1)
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

#include "bench/peers/child.h"
#include "botwire/gtpcommand/fdio.h"

namespace {

using bench::peers::Fixed;
using bench::peers::PrintRow;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 10;

struct Cost {
  double wall = NAN;         // seconds
  double own_cpu = NAN;      // the program's own CPU seconds
  double reaped_cpu = NAN;   // the CPU seconds of the children it reaped
};

// Fields 14 to 17 of /proc/PID/stat: own user and system time, then those
// of the children it waited for; in seconds.
bool CpuSeconds(pid_t pid, double* own, double* reaped) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos) return false;
  std::istringstream fields(text.substr(paren + 2));
  std::string field;
  double t[18] = {};
  for (int i = 3; i <= 17 && fields >> field; ++i) t[i] = std::strtod(field.c_str(), nullptr);
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  *own = (t[14] + t[15]) / tick;
  *reaped = (t[16] + t[17]) / tick;
  return true;
}

// Runs `path` with `args` to its end; NaNs when it fails.
Cost RunOnce(const std::string& path, const std::vector<std::string>& args, int want_status) {
  bench::peers::Child child;
  std::string error;
  const Clock::time_point start = Clock::now();
  if (!child.Start(path, args, &error, /*null_output=*/true)) {
    std::fprintf(stderr, "regress_bench: %s\n", error.c_str());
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
  siginfo_t info{};
  while (waitid(P_PID, child.pid(), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  Cost cost;
  cost.wall = std::chrono::duration<double>(Clock::now() - start).count();
  CpuSeconds(child.pid(), &cost.own_cpu, &cost.reaped_cpu);
  const int status = child.Wait(nullptr);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != want_status) {
    std::fprintf(stderr, "regress_bench: %s ended with wait status %d: %s\n", path.c_str(),
                 status, err_text.c_str());
    return {};
  }
  return cost;
}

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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  botwire::gtpcommand::ReserveStandardDescriptors();
  std::vector<char*> args(argv, argv + argc);
  const int unit = bench::peers::SmallRun(&args) ? 1 : 4;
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
  if (std::isnan(RunOnce(REGRESS_PATH, runner, 0).wall)) return 1;
  std::vector<double> ratios, plain_walls, runner_walls, cpu_shares;
  for (int round = 0; round < 3; ++round) {
    const Cost a = RunOnce("/bin/sh", plain, 0);
    const Cost b = RunOnce(REGRESS_PATH, runner, 0);
    if (std::isnan(a.wall) || std::isnan(b.wall)) return 1;
    plain_walls.push_back(a.wall);
    runner_walls.push_back(b.wall);
    ratios.push_back(b.wall / a.wall);
    cpu_shares.push_back(b.own_cpu / b.reaped_cpu);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);

  const double ratio = Median(ratios);
  char range[64];
  std::snprintf(range, sizeof range, " [%.2f-%.2f]", *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
  PrintRow(std::string("suites, 10 files: runner wall / xargs -P wall") + range,
           Fixed(Median(runner_walls), 2, "s"), Fixed(Median(plain_walls), 2, "s"), ratio,
           "<= 1.1", ratio <= 1.1 ? "yes" : "no");
  const double share = Median(cpu_shares);
  PrintRow("suites: runner's own CPU / its engines' CPU", Fixed(share * 100, 2, "%"), "-", share,
           "<= 0.02", share <= 0.02 ? "yes" : "no");
  return 0;
}
