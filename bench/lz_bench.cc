// The analysis readers on a text of 10,000 candidate lines, each beside
// floors measured in the same run: one pass over the same text that only
// counts the lines holding "->" (the floor of the goal), and a copy of the
// records the reader returns (what the result alone costs to build).
//
//   lz_bench              full run
//   lz_bench --small      a quick run for CI (1,000 candidate lines)
//   lz_bench --keep-heap  the allocator keeps freed memory in the process
//
// At 10,000 lines the records take megabytes; by default the allocator
// hands freed memory back to the kernel at each iteration's end, so that
// the next iteration faults every page in again. Where page faults are
// dear (virtual machines), that cost can outweigh the reading itself; with
// --keep-heap the pages stay, as in a long-running caller whose heap is
// warm, and the figures show the reader's own cost.
//
// Google Benchmark flags (--benchmark_filter, --benchmark_min_time, ...)
// pass through. The floors are timed in the same iterations as the reader
// (see RunReader). After the usual table come the "@row" lines of the
// suite's table (see bench/run.sh) and a summary of each reader's time,
// its floors and the ratios.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stonerec/parse_lz_output.h"
#include "stonerec/parse_lz_output_reference.h"
#include "textutil/number.h"

namespace {

bool small_run = false;
bool keep_heap = false;  // --keep-heap: see the top of this file

int Lines() { return small_run ? 1000 : 10000; }

// A GTP vertex on a 19-line board, from a small linear congruential stream.
std::string Vertex(unsigned* state) {
  *state = *state * 1103515245u + 12345u;
  const unsigned v = (*state >> 16) % 361;
  const char column = "ABCDEFGHJKLMNOPQRST"[v % 19];
  return column + std::to_string(v / 19 + 1);
}

// Candidate lines as an engine prints them, with right-aligned move and
// visit columns, lines of play of 1 to 20 moves, "\r\n" now and then and
// another engine message every 25 lines. `with_lcb` gives the 0.17 form.
std::string AnalysisText(bool with_lcb) {
  std::string text;
  unsigned state = 2024;
  char buffer[128];
  for (int i = 0; i < Lines(); ++i) {
    if (i % 25 == 0) text += "NN eval=0.524913\nPlayouts: 1521, Win: 52.50%\n";
    const std::string move = Vertex(&state);
    const int visits = static_cast<int>((state >> 8) % 20000);
    const double win = static_cast<double>(state % 10000) / 100;
    const double prior = static_cast<double>((state >> 4) % 10000) / 100;
    if (with_lcb) {
      std::snprintf(buffer, sizeof buffer,
                    "%4s -> %7d (V: %5.2f%%) (LCB: %5.2f%%) (N: %5.2f%%) PV:",
                    move.c_str(), visits, win, win * 0.9, prior);
    } else {
      std::snprintf(buffer, sizeof buffer,
                    "%4s -> %7d (V: %5.2f%%) (N: %5.2f%%) PV:", move.c_str(),
                    visits, win, prior);
    }
    text += buffer;
    text += ' ';
    text += move;
    const int length = static_cast<int>(state % 20);
    for (int m = 0; m < length; ++m) text += ' ' + Vertex(&state);
    text += i % 3 == 0 ? "\r\n" : "\n";
  }
  return text;
}

const std::string& OlderText() {
  static const std::string* text = new std::string(AnalysisText(false));
  return *text;
}

const std::string& V17Text() {
  static const std::string* text = new std::string(AnalysisText(true));
  return *text;
}

// The floor: the lines of `text` that hold "->", found the way the readers
// find them, and nothing else.
int64_t CountCandidates(std::string_view text) {
  int64_t count = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start).find("->") != std::string_view::npos) {
      ++count;
    }
    start = end + 1;
  }
  return count;
}

using Reader = stonerec::LZOutput (*)(std::string_view, int64_t,
                                      std::initializer_list<int64_t>);

double Seconds(std::chrono::steady_clock::time_point from,
               std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Each iteration times, on the same text, the two floors and then the
// reader, so that load elsewhere on the machine falls on all alike:
//   floor   the count of candidate lines (the goal's floor), and
//   result  a copy of the records the reader gives (made once, before any
//           timing, by the step-by-step reader): the cost of allocating and
//           filling the result alone, at exact sizes; every reader that
//           returns this result type pays about as much.
// The reader's time is the benchmark's time; the counters "floor_us" and
// "result_us" (per iteration), "ratio" (reader over floor) and
// "result_ratio" (result over floor) stand beside it. Records are freed
// outside every timing, as a caller frees them after using them. Argument:
// the move limit; 3 is what the driver asks for, 10 the default.
void RunReader(benchmark::State& state, Reader reader, Reader reference,
               const std::string& text) {
  const int64_t limit = state.range(0);
  const stonerec::LZOutput expected = reference(text, 19, {limit});
  if (reader(text, 19, {limit}).first.size() != expected.first.size()) {
    state.SkipWithError("the reader and the step-by-step reader disagree");
    return;
  }
  double floor_seconds = 0;
  double result_seconds = 0;
  double reader_seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(CountCandidates(text));
    const auto t1 = std::chrono::steady_clock::now();
    stonerec::LZOutput copy = expected;
    benchmark::DoNotOptimize(copy.first.data());
    const auto t2 = std::chrono::steady_clock::now();
    state.PauseTiming();
    copy = {};
    state.ResumeTiming();
    const auto t3 = std::chrono::steady_clock::now();
    stonerec::LZOutput out = reader(text, 19, {limit});
    benchmark::DoNotOptimize(out.first.data());
    const auto t4 = std::chrono::steady_clock::now();
    state.PauseTiming();
    out = {};
    state.ResumeTiming();
    floor_seconds += Seconds(t0, t1);
    result_seconds += Seconds(t1, t2);
    reader_seconds += Seconds(t3, t4);
    state.SetIterationTime(Seconds(t3, t4));
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["floor_us"] = floor_seconds * 1e6 / iterations;
  state.counters["result_us"] = result_seconds * 1e6 / iterations;
  state.counters["ratio"] = reader_seconds / floor_seconds;
  state.counters["result_ratio"] = result_seconds / floor_seconds;
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * Lines());
}

void BM_ParseLZOutput(benchmark::State& state) {
  RunReader(state, stonerec::ParseLZOutput, stonerec::ParseLZOutputReference,
            OlderText());
}
BENCHMARK(BM_ParseLZOutput)
    ->Arg(3)->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ParseLZOutputV17(benchmark::State& state) {
  RunReader(state, stonerec::ParseLZOutputV17,
            stonerec::ParseLZOutputV17Reference, V17Text());
}
BENCHMARK(BM_ParseLZOutputV17)
    ->Arg(3)->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's figures, beside printing the usual table. With
// --benchmark_repetitions the repetition with the least ratio is kept (the
// median with --benchmark_report_aggregates_only).
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: escape codes would otherwise run into the
  // "@row" lines that follow the table.
  KeepingReporter()
      : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}

  struct Figure {
    double reader_us = 0;
    double floor_us = 0;
    double result_us = 0;
    double ratio = 0;
    double result_ratio = 0;
  };

  // Figures by move limit, then reader name ("ParseLZOutput"), so that the
  // driver's limit, the smaller, comes first.
  using Key = std::pair<int64_t, std::string>;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate &&
                          run.aggregate_name == "median";
      if ((run.run_type != Run::RT_Iteration && !median) ||
          run.iterations == 0 || run.counters.count("ratio") == 0) {
        continue;
      }
      Figure figure;
      figure.reader_us = run.real_accumulated_time * 1e6 /
                         static_cast<double>(run.iterations);
      figure.floor_us = run.counters.at("floor_us");
      figure.result_us = run.counters.at("result_us");
      figure.ratio = run.counters.at("ratio");
      figure.result_ratio = run.counters.at("result_ratio");
      Key key{0, run.run_name.function_name.substr(3)};
      textutil::ParseInt64(run.run_name.args, &key.first);
      auto [it, fresh] = figures.emplace(key, figure);
      if (!fresh && figure.ratio < it->second.ratio) it->second = figure;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<Key, Figure> figures;
};

// The suite's table rows (bench/run.sh), then a summary of our own. For
// each reader and limit: the reader over the floor, and its result alone
// over the floor, which no reader that returns these records can go
// below. The goal stands on the driver's limit, 3.
void PrintSummary(const KeepingReporter& reporter) {
  std::fflush(stdout);
  constexpr double kGoal = 5;
  constexpr int64_t kDriverLimit = 3;
  const char* const heap = keep_heap ? " (heap kept)" : "";
  for (const auto& [key, f] : reporter.figures) {
    const std::string name =
        key.second + " limit " + std::to_string(key.first) + heap;
    if (key.first == kDriverLimit) {
      std::printf("@row\t%s / count floor\t%.1f us\t%.1f us\t%.3f\t<= %.0f\t%s\n",
                  name.c_str(), f.reader_us, f.floor_us, f.ratio, kGoal,
                  f.ratio <= kGoal ? "yes" : "no");
    } else {
      std::printf("@row\t%s / count floor\t%.1f us\t%.1f us\t%.3f\t-\t-\n",
                  name.c_str(), f.reader_us, f.floor_us, f.ratio);
    }
    std::printf("@row\t%s: its result alone / count floor\t%.1f us\t"
                "%.1f us\t%.3f\t-\t-\n",
                name.c_str(), f.result_us, f.floor_us, f.result_ratio);
  }
  std::printf("\n%-26s %9s %9s %9s %9s %7s %7s\n", "reader", "us",
              "floor us", "result us", "parse us", "ratio", "result");
  for (const auto& [key, f] : reporter.figures) {
    const std::string name = key.second + " limit " + std::to_string(key.first);
    std::printf("%-26s %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f\n", name.c_str(),
                f.reader_us, f.floor_us, f.result_us, f.reader_us - f.result_us,
                f.ratio, f.result_ratio);
  }
  std::printf("(%d candidate lines per text%s; ratio: reader over floor, "
              "result: copying the reader's records over floor, parse: "
              "reader less result; goal at limit %lld: ratio <= %.0f)\n",
              Lines(), keep_heap ? ", freed memory kept in the process" : "",
              static_cast<long long>(kDriverLimit), kGoal);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--small") == 0) {
      small_run = true;
    } else if (std::strcmp(argv[i], "--keep-heap") == 0) {
      // The largest thresholds glibc takes: nothing is trimmed, and blocks
      // up to 32 MiB come from the heap rather than from fresh mappings.
      mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
      mallopt(M_MMAP_THRESHOLD, 32 << 20);
      keep_heap = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  OlderText();  // build both texts before anything is timed
  V17Text();
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(reporter);
  return 0;
}
