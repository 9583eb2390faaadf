#include "bench/peers/reporter.h"

#include <algorithm>
#include <cmath>

namespace bench::peers {

void KeepingReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    failed_ = failed_ || run.error_occurred;
    // Aggregate rows would count repetitions twice, and zero iterations would divide by zero
    // below.
    if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) {
      continue;
    }
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    times_[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
  }
  ConsoleReporter::ReportRuns(runs);
}

double KeepingReporter::Median(const std::string& name) const {
  auto it = times_.find(name);
  if (it == times_.end() || it->second.empty()) return NAN;
  std::vector<double> t = it->second;
  std::sort(t.begin(), t.end());
  const size_t n = t.size();
  // Four times average t[1] and t[2]; three take t[1].
  return n % 2 == 1 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
}

const std::vector<double>& KeepingReporter::Times(const std::string& name) const {
  static const std::vector<double>* const none = new std::vector<double>;
  auto it = times_.find(name);
  return it == times_.end() ? *none : it->second;
}

}  // namespace bench::peers
