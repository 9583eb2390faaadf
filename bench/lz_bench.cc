// The analysis readers on a text of 10,000 candidate lines, each beside a
// floor measured in the same run: one pass over the same text that only
// counts the lines holding "->".
//
//   lz_bench            full run
//   lz_bench --small    a quick run for CI (1,000 candidate lines)
//
// Google Benchmark flags (--benchmark_filter, --benchmark_min_time, ...)
// pass through. After the usual table a summary prints each reader's time,
// its floor and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "stonerec/parse_lz_output.h"

namespace {

bool small_run = false;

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

void SetRates(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * Lines());
}

void BM_FloorOlder(benchmark::State& state) {
  const std::string& text = OlderText();
  for (auto _ : state) benchmark::DoNotOptimize(CountCandidates(text));
  SetRates(state, text);
}
BENCHMARK(BM_FloorOlder)->Unit(benchmark::kMicrosecond);

void BM_FloorV17(benchmark::State& state) {
  const std::string& text = V17Text();
  for (auto _ : state) benchmark::DoNotOptimize(CountCandidates(text));
  SetRates(state, text);
}
BENCHMARK(BM_FloorV17)->Unit(benchmark::kMicrosecond);

// Argument: the move limit. 3 is what the driver asks for, 10 the default.
void BM_ParseLZOutput(benchmark::State& state) {
  const std::string& text = OlderText();
  for (auto _ : state) {
    stonerec::LZOutput out =
        stonerec::ParseLZOutput(text, 19, {state.range(0)});
    benchmark::DoNotOptimize(out.first.data());
  }
  SetRates(state, text);
}
BENCHMARK(BM_ParseLZOutput)->Arg(0)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_ParseLZOutputV17(benchmark::State& state) {
  const std::string& text = V17Text();
  for (auto _ : state) {
    stonerec::LZOutput out =
        stonerec::ParseLZOutputV17(text, 19, {state.range(0)});
    benchmark::DoNotOptimize(out.first.data());
  }
  SetRates(state, text);
}
BENCHMARK(BM_ParseLZOutputV17)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration in nanoseconds, beside printing the
// usual table.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      ns[run.benchmark_name()] = run.real_accumulated_time * 1e9 /
                                 static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> ns;
};

void PrintSummary(const KeepingReporter& reporter) {
  const auto& ns = reporter.ns;
  std::printf("\n%-26s %12s %12s %8s\n", "reader (lines)", "us", "floor us",
              "ratio");
  struct Row {
    const char* reader;
    const char* floor;
  };
  for (const Row& row : {Row{"BM_ParseLZOutput", "BM_FloorOlder"},
                         Row{"BM_ParseLZOutputV17", "BM_FloorV17"}}) {
    const auto floor = ns.find(row.floor);
    if (floor == ns.end()) continue;
    for (const char* limit : {"3", "10"}) {
      const auto reader = ns.find(std::string(row.reader) + "/" + limit);
      if (reader == ns.end()) continue;
      const std::string name = std::string(row.reader + 3) + " limit " + limit;
      std::printf("%-26s %12.1f %12.1f %8.2f\n", name.c_str(),
                  reader->second / 1e3, floor->second / 1e3,
                  reader->second / floor->second);
    }
  }
  std::printf("(%d candidate lines per text)\n", Lines());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--small") == 0) {
      small_run = true;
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
