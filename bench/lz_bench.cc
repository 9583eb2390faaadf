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
//   lz_bench            nine rounds
//   lz_bench --small    five short rounds (also with BENCH_SMALL=1)
//
// A round runs the round trip and both readers one right after the other,
// in an order that turns round every round (bench/peers/measured_run.h):
// each benchmark is registered once per round, and the library runs them
// in that order, so each reader's ratio is taken against the round trip of
// its own round; each row shows the median of the rounds' ratios and their
// range. Google Benchmark flags pass through (a filter keeps the rounds in
// order; random interleaving would break the pairs). After the library's
// own table come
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
#include "bench/peers/measured_run.h"
#include "bench/peers/reporter.h"
#include "stonerec/parse_lz_output.h"

namespace {


constexpr int kLines = 30;        // candidate lines of one move
constexpr int64_t kLimit = 3;     // the driver's move limit

struct Sizes {
  int64_t commands = 20000;  // round trips per round
  int64_t reads = 20000;     // reads of the text per round
  int rounds = 9;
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
  using bench::peers::MedianOf;
  const std::vector<double>& round_trip = r.Times("BM_RoundTrip");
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
    const std::vector<double>& read = r.Times(row.benchmark);
    if (read.empty() || read.size() != round_trip.size()) continue;
    bench::peers::PrintRatioRow(row.figure, Fixed(MedianOf(read) * 1e6, 2, "us"),
                                Fixed(MedianOf(round_trip) * 1e6, 2, "us"),
                                bench::peers::Ratios(read, round_trip),
                                bench::peers::Goal::Below(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  botwire::ReserveStandardDescriptors();
  std::vector<char*> args(argv, argv + argc);
  if (bench::peers::SmallRun(&args)) sizes = Sizes{2000, 2000, 5};

  const struct {
    const char* name;
    void (*fn)(benchmark::State&);
    int64_t iterations;
  } entries[] = {
      {"BM_ReadOneMoveV17", BM_ReadOneMoveV17, sizes.reads},
      {"BM_RoundTrip", BM_RoundTrip, sizes.commands},  // next to both readers
      {"BM_ReadOneMove", BM_ReadOneMove, sizes.reads},
  };
  // Registered round by round: the library runs them in this order.
  for (int round = 0; round < sizes.rounds; ++round) {
    for (size_t i : bench::peers::RoundOrder(std::size(entries), round)) {
      benchmark::RegisterBenchmark(entries[i].name, entries[i].fn)
          ->Iterations(entries[i].iterations)
          ->UseRealTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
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
