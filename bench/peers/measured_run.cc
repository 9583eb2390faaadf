#include "bench/peers/measured_run.h"

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/proc_stat.h"
#include "bench/peers/child.h"

namespace bench::peers {
namespace {

// The CPU times of /proc/PID/stat (its own, and its reaped children's), in
// seconds.
bool ReadCpu(pid_t pid, double* own, double* reaped) {
  botwire::ProcStat stat;
  if (!botwire::ReadProcStat(pid, &stat).ok()) return false;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  *own = static_cast<double>(stat.utime + stat.stime) / tick;
  *reaped = static_cast<double>(stat.cutime + stat.cstime) / tick;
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

std::vector<size_t> RoundOrder(size_t sides, int round) {
  std::vector<size_t> order(sides);
  for (size_t i = 0; i < sides; ++i) order[i] = round % 2 == 0 ? i : sides - 1 - i;
  return order;
}

bool Interleave(int repetitions, const std::vector<std::function<bool()>>& sides) {
  for (int round = 0; round < repetitions; ++round) {
    for (size_t side : RoundOrder(sides.size(), round)) {
      if (!sides[side]()) return false;
    }
  }
  return true;
}

std::vector<double> Ratios(const std::vector<double>& numerators,
                           const std::vector<double>& denominators) {
  std::vector<double> ratios;
  for (size_t i = 0; i < numerators.size() && i < denominators.size(); ++i) {
    ratios.push_back(numerators[i] / denominators[i]);
  }
  return ratios;
}

namespace {

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

// " [LOW-HIGH]": two digits after the point, or two significant digits for
// ratios too small to show that way.
std::string RangeText(const std::vector<double>& ratios) {
  if (ratios.empty()) return "";
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  char text[64];
  if (std::fabs(*high) < 0.1) {
    std::snprintf(text, sizeof text, " [%.2g-%.2g]", *low, *high);
  } else {
    std::snprintf(text, sizeof text, " [%.2f-%.2f]", *low, *high);
  }
  return text;
}

}  // namespace

Goal::Goal(double low, double high, bool low_open, bool high_open, std::string text)
    : low_(low), high_(high), low_open_(low_open), high_open_(high_open), none_(false),
      text_(std::move(text)) {}

Goal Goal::None() { return Goal(); }

Goal Goal::AtMost(double limit) {
  return Goal(-INFINITY, limit, false, false, "<= " + Number(limit));
}

Goal Goal::Below(double limit) { return Goal(-INFINITY, limit, false, true, "< " + Number(limit)); }

Goal Goal::AtLeast(double limit) {
  return Goal(limit, INFINITY, false, false, ">= " + Number(limit));
}

Goal Goal::Within(double low, double high) {
  return Goal(low, high, false, false, Number(low) + " to " + Number(high));
}

Goal Goal::Shown(std::string text) const {
  Goal goal = *this;
  goal.text_ = std::move(text);
  return goal;
}

std::string_view Goal::Met(double ratio) const {
  if (none_ || std::isnan(ratio)) return "-";
  const bool above_low = low_open_ ? ratio > low_ : ratio >= low_;
  const bool below_high = high_open_ ? ratio < high_ : ratio <= high_;
  return above_low && below_high ? "yes" : "no";
}

void PrintRatioRow(std::string_view figure, std::string_view value, std::string_view floor,
                   const std::vector<double>& ratios, const Goal& goal) {
  const double ratio = MedianOf(ratios);
  PrintRow(std::string(figure) + RangeText(ratios), value, floor, ratio, goal.text(),
           goal.Met(ratio));
}

void PrintPairedRow(std::string_view figure, const std::vector<double>& floors,
                    const std::vector<double>& values, int digits, std::string_view unit,
                    const Goal& goal) {
  PrintRatioRow(figure, Fixed(MedianOf(values), digits, unit),
                Fixed(MedianOf(floors), digits, unit), Ratios(values, floors), goal);
}

void PrintPairedRow(std::string_view figure, const std::vector<double>& floors,
                    const std::vector<double>& values, int digits, std::string_view unit,
                    double goal) {
  PrintPairedRow(figure, floors, values, digits, unit,
                 std::isnan(goal) ? Goal::None() : Goal::AtMost(goal));
}

}  // namespace bench::peers
