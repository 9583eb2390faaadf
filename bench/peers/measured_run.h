// Running a whole program for a benchmark (its wall time and its CPU), and
// the rows that compare a figure with its floor over interleaved
// repetitions.
//
// A ratio row of the suite is measured in pairs: every repetition measures
// the floor and the figure one right after the other, so that both see the
// same load, and the order alternates from one repetition to the next, so
// that neither side always runs first. The row shows the median of the
// per-pair ratios, their range in the figure's text ("FIGURE [0.91-1.07]"),
// and the median of each side as value and floor. A machine whose load
// swings between repetitions then widens the range instead of moving the
// ratio.
//
// Everything here runs on the calling thread only.
#ifndef BENCH_PEERS_MEASURED_RUN_H_
#define BENCH_PEERS_MEASURED_RUN_H_

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bench::peers {

struct ProgramCost {
  double wall = NAN;        // seconds from the start to the end
  double own_cpu = NAN;     // its own user and system seconds
  double reaped_cpu = NAN;  // those of the children it waited for
  bool ok = false;          // it ended with exit status 0 (or the status asked for)
};

// Runs `path` with `args`, standard input closed and standard output on
// /dev/null, to its end; reads its standard error (kept in *err when not
// null). The CPU is read from /proc/PID/stat once the program has ended
// and before it is reaped, so that the time of the processes it reaped is
// kept apart (reaped_cpu). A failure to start, or an exit status other than
// `want_status`, gives ok false and a message on standard error.
ProgramCost RunMeasured(const std::string& path, const std::vector<std::string>& args,
                        int want_status = 0, std::string* err = nullptr);

// The median of `values` (the mean of the middle two for an even count);
// NaN for none.
double MedianOf(std::vector<double> values);

// The order in which repetition `round` runs `sides` measurements: 0, 1,
// ..., sides - 1 in even rounds, the reverse in odd ones. Of two sides each
// goes first as often as the other; of three, the middle one is next to
// both others in every round, so a floor shared by two figures goes in the
// middle.
std::vector<size_t> RoundOrder(size_t sides, int round);

// Runs `repetitions` rounds of every side in RoundOrder. Each side takes
// its measurement, keeps it where its caller reads it, and returns false
// when it failed; the rounds stop at the first failure, and the result is
// false then. The sides run on the calling thread.
bool Interleave(int repetitions, const std::vector<std::function<bool()>>& sides);

// numerators[i] / denominators[i] for every i both hold.
std::vector<double> Ratios(const std::vector<double>& numerators,
                           const std::vector<double>& denominators);

// What a row's ratio should be, and the text the table shows for it.
class Goal {
 public:
  static Goal None();                             // "-": no goal of its own
  static Goal AtMost(double limit);               // "<= LIMIT"
  static Goal Below(double limit);                // "< LIMIT"
  static Goal AtLeast(double limit);              // ">= LIMIT"
  static Goal Within(double low, double high);    // "LOW to HIGH", both included

  // The same test shown as `text` ("flat (<= 1.10)").
  Goal Shown(std::string text) const;

  const std::string& text() const { return text_; }
  // "yes" or "no"; "-" without a goal or for a NaN ratio.
  std::string_view Met(double ratio) const;

 private:
  Goal() = default;
  Goal(double low, double high, bool low_open, bool high_open, std::string text);

  double low_ = -INFINITY, high_ = INFINITY;
  bool low_open_ = false, high_open_ = false;  // the bound itself is not met
  bool none_ = true;
  std::string text_ = "-";
};

// One row from per-pair `ratios`, value and floor already written as text:
// the median ratio, the ratios' range after the figure, the goal met or
// not by the median.
void PrintRatioRow(std::string_view figure, std::string_view value, std::string_view floor,
                   const std::vector<double>& ratios, const Goal& goal);

// One row from pairs measured together (floors[i] beside values[i]): the
// median of the ratios values[i] / floors[i] with their range, the medians
// of values and of floors as value and floor, with `digits` digits after
// the point and `unit`.
void PrintPairedRow(std::string_view figure, const std::vector<double>& floors,
                    const std::vector<double>& values, int digits, std::string_view unit,
                    const Goal& goal);
// The same with the goal "at most `goal`", or none for NaN.
void PrintPairedRow(std::string_view figure, const std::vector<double>& floors,
                    const std::vector<double>& values, int digits, std::string_view unit,
                    double goal);

}  // namespace bench::peers

#endif  // BENCH_PEERS_MEASURED_RUN_H_
