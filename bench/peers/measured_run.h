// Running a whole program for a benchmark: its wall time and its CPU, and
// rows that compare two programs run in turn.
//
// Everything here runs on the calling thread only.
#ifndef BENCH_PEERS_MEASURED_RUN_H_
#define BENCH_PEERS_MEASURED_RUN_H_

#include <cmath>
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

// One row from pairs of runs taken in turn (a, b, a, b, ...): the median of
// the ratios b/a of each pair, with their range in the figure's text
// ("FIGURE [0.91-1.07]"), the medians of b and a as value and floor.
void PrintPairedRow(std::string_view figure, const std::vector<double>& floors,
                    const std::vector<double>& values, int digits, std::string_view unit,
                    double goal);

}  // namespace bench::peers

#endif  // BENCH_PEERS_MEASURED_RUN_H_
