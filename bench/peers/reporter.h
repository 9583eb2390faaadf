// A console reporter that also keeps the times it reports, so that a
// benchmark program can print its figures as ratios after the run.
//
// The benchmark library calls ReportRuns on the thread that runs the
// benchmarks; read the kept figures once RunSpecifiedBenchmarks has
// returned.
#ifndef BENCH_PEERS_REPORTER_H_
#define BENCH_PEERS_REPORTER_H_

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench::peers {

// Prints the library's usual table and keeps, for each benchmark, the real
// time per iteration of every repetition. A benchmark is named by its
// function name, then "/" and its arguments when it has any
// ("BM_AnalysisPoll/4096").
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  explicit KeepingReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override;

  // Whether a benchmark could not run to its end (it skipped with an
  // error).
  bool failed() const { return failed_; }

  // The median seconds per iteration of benchmark `name` (the mean of the
  // two middle ones for an even count), NaN when it did not run.
  double Median(const std::string& name) const;

  // The seconds per iteration of every run of benchmark `name`, in the
  // order they ran (empty when none did). A benchmark registered once per
  // round of an interleaved measurement, under the same name, has its
  // rounds here in order.
  const std::vector<double>& Times(const std::string& name) const;

 private:
  std::map<std::string, std::vector<double>> times_;
  bool failed_ = false;
};

}  // namespace bench::peers

#endif  // BENCH_PEERS_REPORTER_H_
