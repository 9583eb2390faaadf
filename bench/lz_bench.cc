// The analysis readers on one move's analysis, beside one GTP round trip
// measured in the same run: the driver reads the analysis once for every
// move it asks for, so reading it should cost less than asking.
//
//   reader      ParseLZOutputV17 (ParseLZOutput) on 30 candidate lines of
//               the 0.17 (older) form, with engine messages among them and
//               lines of play of 1 to 20 moves, at the driver's limit, 3
//   round trip  SendCMD of one short command through the link, against
//               bench_peer, which answers at once
//
//   lz_bench            five repetitions of each, run interleaved
//   lz_bench --small    one short repetition (also with BENCH_SMALL=1)
//
// Google Benchmark flags pass through. After the library's own table come
// the "@row" lines of the suite's table (see bench/run.sh). Exits with 1
// when a benchmark could not run to its end; the figures never fail it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/fdio.h"
#include "bench/peers/child.h"
#include "bench/peers/link.h"
#include "bench/peers/reporter.h"
#include "stonerec/parse_lz_output.h"

namespace {


constexpr int kLines = 30;        // candidate lines of one move
constexpr int64_t kLimit = 3;     // the driver's move limit

struct Sizes {
  int64_t commands = 20000;  // round trips per repetition
  int64_t reads = 20000;     // reads of the text per repetition
  int repetitions = 5;
};
Sizes sizes;

// A GTP vertex on a 19-line board, from a small linear congruential stream.
std::string Vertex(unsigned* state) {
  *state = *state * 1103515245u + 12345u;
  const unsigned v = (*state >> 16) % 361;
  const char column = "ABCDEFGHJKLMNOPQRST"[v % 19];
  return column + std::to_string(v / 19 + 1);
}

// One move's analysis as an engine prints it: engine messages, then the
// candidate lines with right-aligned move and visit columns and lines of
// play of 1 to 20 moves, "\r\n" now and then, then a summary. `with_lcb`
// gives the 0.17 form.
std::string AnalysisText(bool with_lcb) {
  std::string text = "NN eval=0.524913\nPlayouts: 1521, Win: 52.50%\n";
  unsigned state = 2024;
  char buffer[128];
  for (int i = 0; i < kLines; ++i) {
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
  return text + "1521 visits, 1521 nodes, 1521 playouts, 304 n/s\n";
}

using Reader = stonerec::LZOutput (*)(std::string_view, int64_t,
                                      std::initializer_list<int64_t>);

// Each read includes freeing the records, as the driver frees them once it
// has counted them.
void RunReader(benchmark::State& state, Reader reader, const std::string& text) {
  if (reader(text, 19, {kLimit}).first.size() != kLines) {
    state.SkipWithError("the reader does not see every candidate line");
    return;
  }
  for (auto _ : state) {
    stonerec::LZOutput out = reader(text, 19, {kLimit});
    benchmark::DoNotOptimize(out.first.data());
  }
}

void BM_ReadOneMove(benchmark::State& state) {
  static const std::string* text = new std::string(AnalysisText(false));
  RunReader(state, stonerec::ParseLZOutput, *text);
}

void BM_ReadOneMoveV17(benchmark::State& state) {
  static const std::string* text = new std::string(AnalysisText(true));
  RunReader(state, stonerec::ParseLZOutputV17, *text);
}

// SendCMD over a fresh link to bench_peer, "version" asked by the link
// before anything is timed; the link's tasks are gone before it returns.
void BM_RoundTrip(benchmark::State& state) {
  bench::peers::SendLoop(state, PEER_PATH, {}, "name");
}

using bench::peers::KeepingReporter;

void PrintTable(const KeepingReporter& r) {
  using bench::peers::Fixed;
  using bench::peers::PrintRow;
  const double round_trip = r.Median("BM_RoundTrip");
  const struct {
    const char* benchmark;
    const char* figure;
  } rows[] = {
      {"BM_ReadOneMoveV17",
       "ParseLZOutputV17, one move (30 lines, limit 3) / GTP round trip"},
      {"BM_ReadOneMove",
       "ParseLZOutput, one move (30 lines, limit 3) / GTP round trip"},
  };
  for (const auto& row : rows) {
    const double read = r.Median(row.benchmark);
    if (std::isnan(read + round_trip)) continue;
    PrintRow(row.figure, Fixed(read * 1e6, 2, "us"),
             Fixed(round_trip * 1e6, 2, "us"), read / round_trip, "< 1",
             read < round_trip ? "yes" : "no");
  }
}

}  // namespace

int main(int argc, char** argv) {
  botwire::ReserveStandardDescriptors();
  std::vector<char*> args(argv, argv + argc);
  if (bench::peers::SmallRun(&args)) sizes = Sizes{300, 300, 1};

  const struct {
    const char* name;
    void (*fn)(benchmark::State&);
    int64_t iterations;
  } entries[] = {
      {"BM_RoundTrip", BM_RoundTrip, sizes.commands},
      {"BM_ReadOneMoveV17", BM_ReadOneMoveV17, sizes.reads},
      {"BM_ReadOneMove", BM_ReadOneMove, sizes.reads},
  };
  for (const auto& e : entries) {
    benchmark::RegisterBenchmark(e.name, e.fn)
        ->Iterations(e.iterations)
        ->Repetitions(sizes.repetitions)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
  }
  // Repetitions run shuffled, so that a slow spell of the machine does not
  // fall on one figure alone. A later flag overrides.
  args.insert(args.begin() + 1,
              const_cast<char*>("--benchmark_enable_random_interleaving=true"));
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  KeepingReporter reporter(isatty(1)
                               ? benchmark::ConsoleReporter::OO_ColorTabular
                               : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintTable(reporter);
  return reporter.failed() ? 1 : 0;
}
