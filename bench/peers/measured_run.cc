/*
 * Runs a program to its end, takes its wall and CPU times, and turns paired timings into a table
 * row. RunMeasured needs its order: start, close input, drain standard error, wait without
 * reaping, read the times, reap. PrintPairedRow reduces the samples with MedianOf and prints them
 * through PrintRow.
 */
#include "bench/peers/measured_run.h"

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bench/peers/child.h"

namespace bench::peers {
namespace {

// Fields 14 to 17 of /proc/PID/stat, in seconds.
bool ReadCpu(pid_t pid, double* own, double* reaped) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself hold spaces or parentheses, so fields are counted
  // from the last one.
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos) return false;
  std::istringstream fields(text.substr(paren + 2));
  std::string field;
  double t[18] = {};
  // Indexed by field number: the text after ") " begins at field 3, a state letter that strtod
  // turns into 0.
  for (int i = 3; i <= 17 && fields >> field; ++i) t[i] = std::strtod(field.c_str(), nullptr);
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  *own = (t[14] + t[15]) / tick;
  *reaped = (t[16] + t[17]) / tick;
  return true;
}

}  // namespace

ProgramCost RunMeasured(const std::string& path, const std::vector<std::string>& args,
                        int want_status, std::string* err) {
  using Clock = std::chrono::steady_clock;
  ProgramCost cost;
  Child child;
  std::string error;
  const Clock::time_point start = Clock::now();
  if (!child.Start(path, args, &error, /*null_output=*/true)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return cost;
  }
  child.CloseInput();
  std::string err_text;
  char buf[4096];
  // Drained before the wait, since a child blocked on a full pipe would never end.
  for (ssize_t n; (n = read(child.err(), buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    err_text.append(buf, static_cast<size_t>(n));
  }
  // Ended but not reaped: its /proc entry still holds its times.
  siginfo_t info{};
  while (waitid(P_PID, child.pid(), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  cost.wall = std::chrono::duration<double>(Clock::now() - start).count();
  // When this fails, both times stay NaN.
  ReadCpu(child.pid(), &cost.own_cpu, &cost.reaped_cpu);
  const int status = child.Wait(nullptr);
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == want_status;
  if (!cost.ok) {
    std::fprintf(stderr, "%s ended with wait status %d: %s\n", path.c_str(), status,
                 err_text.c_str());
  }
  if (err != nullptr) *err = std::move(err_text);
  return cost;
}

double MedianOf(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  // For 1, 2, 4, 10 this gives (2 + 4) / 2 = 3.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintPairedRow(std::string_view figure, const std::vector<double>& floors,
                    const std::vector<double>& values, int digits, std::string_view unit,
                    double goal) {
  std::vector<double> ratios;
  for (size_t i = 0; i < floors.size() && i < values.size(); ++i) {
    // Floors 2, 4 and values 3, 4 give ratios 1.5 and 1.0, so the row shows 1.250 with
    // [1.00-1.50], not the 3.5 / 3 of the medians.
    ratios.push_back(values[i] / floors[i]);
  }
  const double ratio = MedianOf(ratios);
  char range[64] = "";
  if (!ratios.empty()) {
    std::snprintf(range, sizeof range, " [%.2f-%.2f]",
                  *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
  }
  char goal_text[32] = "-";
  if (!std::isnan(goal)) std::snprintf(goal_text, sizeof goal_text, "<= %.2g", goal);
  // With a goal but no pairs the ratio is NaN, the comparison is false and the row says "no".
  PrintRow(std::string(figure) + range, Fixed(MedianOf(values), digits, unit),
           Fixed(MedianOf(floors), digits, unit), ratio, goal_text,
           std::isnan(goal) ? "-" : (ratio <= goal ? "yes" : "no"));
}

}  // namespace bench::peers
