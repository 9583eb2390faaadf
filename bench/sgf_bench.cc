// ParseSgf throughput on the real records of CORPUS_DIR and on synthetic
// records of growing size. The corpus figures stand beside a floor measured
// in the same run; each doubling of a record's size stands beside the time
// at half the size, so that linear growth shows as ratios near 2.
//
//   sgf_bench            full run: nine rounds of the corpus, seven reads
//                        of every size
//   sgf_bench --small    a quick run for CI (few files, small records, five
//                        rounds and five reads; also with BENCH_SMALL=1)
//
// Every ratio is taken pair by pair (bench/peers/measured_run.h): the
// corpus's reader and its floor are registered once per round, in an order
// that turns round every round, and the library runs them in that order;
// each read of the doublings reads every size, smallest first or largest
// first in turn, and each size's time is set beside that of the size below
// it in the same read. Each row is the median of those ratios, with their
// range. Google Benchmark flags (--benchmark_filter, --benchmark_min_time,
// ...) pass through; random interleaving would break the corpus's pairs.
// After the usual table come the "@row" lines of the suite's table (see
// bench/run.sh).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/peers/child.h"
#include "bench/peers/measured_run.h"
#include "bench/peers/reporter.h"
#include "stonerec/sgfparser.h"

namespace {

bool small_run = false;

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string>* corpus = [] {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR)) {
      if (entry.path().extension() == ".sgf") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    if (small_run && paths.size() > 64) paths.resize(64);
    auto* texts = new std::vector<std::string>;
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      texts->emplace_back(std::istreambuf_iterator<char>(in),
                          std::istreambuf_iterator<char>());
    }
    return texts;
  }();
  return *corpus;
}

int64_t CorpusBytes() {
  int64_t bytes = 0;
  for (const auto& text : Corpus()) bytes += static_cast<int64_t>(text.size());
  return bytes;
}

// The floor: one pass over the bytes counting ";" outside brackets, the
// least any reader of these records must do.
int64_t CountNodes(std::string_view text) {
  int64_t nodes = 0;
  bool inside = false;
  char previous = 0;
  for (char c : text) {
    if (inside) {
      if (c == ']' && previous != '\\') inside = false;
    } else if (c == '[') {
      inside = true;
    } else if (c == ';') {
      ++nodes;
    }
    previous = c;
  }
  return nodes;
}

// A game record of about `bytes` bytes: game information, moves with
// comments now and then, set-up stones, and a variation every 40 moves.
std::string SyntheticRecord(size_t bytes) {
  std::string text =
      "(;GM[1]FF[4]CA[UTF-8]SZ[19]KM[6.5]HA[2]PB[Black]PW[White]"
      "AB[dd][pp]RE[W+R]\n";
  unsigned state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
  };
  auto point = [&] {
    std::string p = "[";
    p += static_cast<char>('a' + next() % 19);
    p += static_cast<char>('a' + next() % 19);
    return p + "]";
  };
  int move = 0;
  int open_variations = 0;
  while (text.size() < bytes) {
    text += (move % 2 == 0 ? ";B" : ";W") + point();
    if (move % 7 == 0) text += "C[a comment with \\] and (parentheses);]";
    if (move % 40 == 39) {
      text += "(;B" + point() + ";W" + point() + ")(";
      ++open_variations;
    }
    if (move % 10 == 9) text += "\n";
    ++move;
  }
  text.append(open_variations, ')');
  return text + ")";
}

// ";A[" over and over: no value ever closes.
std::string UnclosedRecord(size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += ";A[";
  return text;
}

void BM_ParseSgfCorpus(benchmark::State& state) {
  const auto& corpus = Corpus();
  for (auto _ : state) {
    for (const auto& text : corpus) {
      stonerec::Kifu kifu = stonerec::ParseSgf(text);
      benchmark::DoNotOptimize(kifu.NodeCount);
    }
  }
  state.SetBytesProcessed(state.iterations() * CorpusBytes());
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(corpus.size()));
}

void BM_FloorCorpus(benchmark::State& state) {
  const auto& corpus = Corpus();
  for (auto _ : state) {
    for (const auto& text : corpus) {
      benchmark::DoNotOptimize(CountNodes(text));
    }
  }
  state.SetBytesProcessed(state.iterations() * CorpusBytes());
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(corpus.size()));
}

// The base sizes put even the 1x record's tree well beyond the processor
// caches, so that the doublings compare like with like.
size_t BaseBytes(size_t full) { return small_run ? 16 << 10 : full; }

constexpr int kScales[] = {1, 2, 4, 8};

// The times of every read of each doubling series: times[series][read]
// holds one time per scale, in seconds, in kScales's order.
std::map<std::string, std::vector<std::vector<double>>> doubling_times;

// One record made by `make` at 1x, 2x, 4x and 8x the base size. Each
// iteration reads all four, one after the other (smallest first in even
// iterations, largest first in odd ones), so that the sizes set side by
// side see the same load. Reading includes destroying the record.
//
// Every read starts from the same heap: all freed memory handed back to
// the kernel (malloc_trim, untimed), so that each size pays the page
// faults of exactly the memory it uses. Otherwise what a read faults in
// depends on what the reads before it left behind: glibc trims the top of
// the heap only past a threshold that it moves as large blocks come and
// go, and a block that happens to stay near the top stops the trimming
// altogether. With a fault costing microseconds on some machines, that
// history alone swung the doubling ratios between 1.9 and 2.8.
void Doubling(benchmark::State& state, const char* series, std::string (*make)(size_t),
              size_t base) {
  std::vector<std::string> texts;
  for (int scale : kScales) texts.push_back(make(BaseBytes(base) * scale));
  std::vector<std::vector<double>>& times = doubling_times[series];
  times.clear();
  int64_t bytes = 0;
  int read = 0;
  for (auto _ : state) {
    std::vector<double> took(texts.size());
    for (size_t i : bench::peers::RoundOrder(texts.size(), read++)) {
      malloc_trim(0);
      auto start = std::chrono::steady_clock::now();
      {
        stonerec::Kifu kifu = stonerec::ParseSgf(texts[i]);
        benchmark::DoNotOptimize(kifu.NodeCount);
      }
      took[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      bytes += static_cast<int64_t>(texts[i].size());
    }
    times.push_back(std::move(took));
  }
  state.SetBytesProcessed(bytes);
}

void BM_ParseSgfSynthetic(benchmark::State& state) {
  Doubling(state, "BM_ParseSgfSynthetic", SyntheticRecord, 4 << 20);
}

void BM_ParseSgfUnclosed(benchmark::State& state) {
  Doubling(state, "BM_ParseSgfUnclosed", UnclosedRecord, 1 << 20);
}

// The rows of the suite's table (bench/run.sh), with the goals: the corpus
// at most 25 times the floor's time; each doubling of the synthetic record
// within 10% of twice the time.
void PrintRows(const bench::peers::KeepingReporter& reporter) {
  using bench::peers::Fixed;
  using bench::peers::Goal;
  using bench::peers::MedianOf;
  using bench::peers::PrintRatioRow;
  const std::vector<double>& parse = reporter.Times("BM_ParseSgfCorpus");
  const std::vector<double>& floor = reporter.Times("BM_FloorCorpus");
  if (!parse.empty() && parse.size() == floor.size()) {
    const std::vector<double> ratios = bench::peers::Ratios(parse, floor);
    const double bytes = static_cast<double>(CorpusBytes());
    const double records = static_cast<double>(Corpus().size());
    PrintRatioRow("ParseSgf corpus: time / one-pass floor",
                  Fixed(bytes / MedianOf(parse) / 1e6, 1, "MB/s"),
                  Fixed(bytes / MedianOf(floor) / 1e6, 1, "MB/s"), ratios, Goal::AtMost(25));
    PrintRatioRow("ParseSgf corpus: records", Fixed(records / MedianOf(parse), 0, "rec/s"),
                  Fixed(records / MedianOf(floor), 0, "rec/s"), ratios, Goal::None());
  }
  for (const char* series : {"BM_ParseSgfSynthetic", "BM_ParseSgfUnclosed"}) {
    auto it = doubling_times.find(series);
    if (it == doubling_times.end() || it->second.empty()) continue;
    const Goal goal = std::string_view(series) == "BM_ParseSgfSynthetic" ? Goal::Within(1.8, 2.2)
                                                                         : Goal::None();
    for (size_t i = 1; i < std::size(kScales); ++i) {
      std::vector<double> big, half;
      for (const std::vector<double>& read : it->second) {
        big.push_back(read[i] * 1e3);
        half.push_back(read[i - 1] * 1e3);
      }
      bench::peers::PrintPairedRow(std::string(series + 3) + " " + std::to_string(kScales[i]) +
                                       "x / " + std::to_string(kScales[i - 1]) + "x",
                                   half, big, 3, "ms", goal);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  small_run = bench::peers::SmallRun(&args);
  const int rounds = small_run ? 5 : 9;
  // Both corpus figures are rated by wall-clock time, like their ratio and
  // the doublings, so that a run slowed by the machine's other work gives a
  // rate and a ratio that agree. Registered round by round: the library
  // runs them in this order.
  const struct {
    const char* name;
    void (*fn)(benchmark::State&);
  } corpus[] = {{"BM_FloorCorpus", BM_FloorCorpus}, {"BM_ParseSgfCorpus", BM_ParseSgfCorpus}};
  for (int round = 0; round < rounds; ++round) {
    for (size_t i : bench::peers::RoundOrder(std::size(corpus), round)) {
      benchmark::RegisterBenchmark(corpus[i].name, corpus[i].fn)
          ->UseRealTime()
          ->MinTime(small_run ? 0.02 : 0.2)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("BM_ParseSgfSynthetic", BM_ParseSgfSynthetic)
      ->Iterations(small_run ? 5 : 7)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ParseSgfUnclosed", BM_ParseSgfUnclosed)
      ->Iterations(small_run ? 5 : 7)
      ->Unit(benchmark::kMillisecond);

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  Corpus();  // read every file before anything is timed
  bench::peers::KeepingReporter reporter(isatty(1) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintRows(reporter);
  return reporter.failed() ? 1 : 0;
}
