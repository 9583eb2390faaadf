// ParseSgf throughput on the real records of CORPUS_DIR and on synthetic
// records of growing size. The corpus figures stand beside a floor measured
// in the same run; each doubling of a record's size stands beside the time
// at half the size, so that linear growth shows as ratios near 2.
//
//   sgf_bench            full run
//   sgf_bench --small    a quick run for CI (few files, small records)
//
// Google Benchmark flags (--benchmark_filter, --benchmark_min_time,
// --benchmark_repetitions, ...) pass through. After the usual table a
// summary prints each figure, its floor and their ratio.
#include <benchmark/benchmark.h>
#include <malloc.h>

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
// Both corpus figures are rated by wall-clock time, like the summary's
// ratio and the doublings, so that a run slowed by the machine's other
// work gives a rate and a ratio that agree.
BENCHMARK(BM_ParseSgfCorpus)->UseRealTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_FloorCorpus)->UseRealTime()->Unit(benchmark::kMillisecond);

// The base sizes put even the 1x record's tree well beyond the processor
// caches, so that the doublings compare like with like.
size_t BaseBytes(size_t full) { return small_run ? 16 << 10 : full; }

constexpr int kScales[] = {1, 2, 4, 8};

// One record made by `make` at 1x, 2x, 4x and 8x the base size. Each
// iteration reads all four, one after the other, so that a busy machine
// slows them alike; each size keeps its fastest time. Reading includes
// destroying the record.
//
// Every read starts from the same heap: all freed memory handed back to
// the kernel (malloc_trim, untimed), so that each size pays the page
// faults of exactly the memory it uses. Otherwise what a read faults in
// depends on what the reads before it left behind: glibc trims the top of
// the heap only past a threshold that it moves as large blocks come and
// go, and a block that happens to stay near the top stops the trimming
// altogether. With a fault costing microseconds on some machines, that
// history alone swung the doubling ratios between 1.9 and 2.8.
void Doubling(benchmark::State& state, std::string (*make)(size_t),
              size_t base) {
  std::vector<std::string> texts;
  for (int scale : kScales) texts.push_back(make(BaseBytes(base) * scale));
  std::vector<double> best(texts.size(), 1e300);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < texts.size(); ++i) {
      malloc_trim(0);
      auto start = std::chrono::steady_clock::now();
      {
        stonerec::Kifu kifu = stonerec::ParseSgf(texts[i]);
        benchmark::DoNotOptimize(kifu.NodeCount);
      }
      std::chrono::duration<double> took =
          std::chrono::steady_clock::now() - start;
      best[i] = std::min(best[i], took.count());
      bytes += static_cast<int64_t>(texts[i].size());
    }
  }
  state.SetBytesProcessed(bytes);
  for (size_t i = 0; i < texts.size(); ++i) {
    state.counters[std::to_string(kScales[i]) + "x_ms"] = best[i] * 1e3;
  }
}

void BM_ParseSgfSynthetic(benchmark::State& state) {
  Doubling(state, SyntheticRecord, 4 << 20);
}
BENCHMARK(BM_ParseSgfSynthetic)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ParseSgfUnclosed(benchmark::State& state) {
  Doubling(state, UnclosedRecord, 1 << 20);
}
BENCHMARK(BM_ParseSgfUnclosed)->Iterations(5)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's fastest run (time per iteration in ns, and its
// rates), beside printing the usual table. With --benchmark_repetitions
// the summary uses the best repetition, which steadies the ratios on a
// busy machine.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  struct Figure {
    double ns = 0;
    double bytes_per_second = 0;
    double items_per_second = 0;
    std::map<std::string, double> counters;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      Figure figure;
      figure.ns = run.real_accumulated_time * 1e9 /
                  static_cast<double>(run.iterations);
      auto rate = [&](const char* name) {
        auto it = run.counters.find(name);
        return it == run.counters.end() ? 0.0 : double(it->second);
      };
      figure.bytes_per_second = rate("bytes_per_second");
      figure.items_per_second = rate("items_per_second");
      for (const auto& [name, counter] : run.counters) {
        figure.counters[name] = counter.value;
      }
      // "BM_Name/iterations:5" and the like are kept under "BM_Name".
      std::string name = run.benchmark_name();
      name = name.substr(0, name.find('/'));
      auto [it, fresh] = figures.emplace(name, figure);
      if (!fresh && figure.ns < it->second.ns) it->second = figure;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, Figure> figures;
};

void PrintSummary(const KeepingReporter& reporter) {
  const auto& f = reporter.figures;
  std::printf("\n%-28s %14s %14s %8s\n", "figure", "value", "floor", "ratio");
  auto parse = f.find("BM_ParseSgfCorpus");
  auto floor = f.find("BM_FloorCorpus");
  if (parse != f.end() && floor != f.end()) {
    std::printf("%-28s %9.1f MB/s %9.1f MB/s %8.2f\n", "ParseSgf corpus",
                parse->second.bytes_per_second / 1e6,
                floor->second.bytes_per_second / 1e6,
                parse->second.ns / floor->second.ns);
    std::printf("%-28s %7.0f rec/s %7.0f rec/s %8.2f\n", "ParseSgf corpus",
                parse->second.items_per_second,
                floor->second.items_per_second,
                parse->second.ns / floor->second.ns);
  }
  std::printf("\n%-28s %14s %14s %8s\n", "doubling", "time", "half size",
              "ratio");
  for (const char* series : {"BM_ParseSgfSynthetic", "BM_ParseSgfUnclosed"}) {
    auto it = f.find(series);
    if (it == f.end()) continue;
    const auto& counters = it->second.counters;
    for (size_t i = 1; i < std::size(kScales); ++i) {
      auto big = counters.find(std::to_string(kScales[i]) + "x_ms");
      auto half = counters.find(std::to_string(kScales[i - 1]) + "x_ms");
      if (big == counters.end() || half == counters.end()) continue;
      std::string name = std::string(series + 3) + " " +
                         std::to_string(kScales[i]) + "x/" +
                         std::to_string(kScales[i - 1]) + "x";
      std::printf("%-28s %9.3f ms   %9.3f ms   %8.2f\n", name.c_str(),
                  big->second, half->second, big->second / half->second);
    }
  }
}

// The same figures as rows of the suite's table (bench/run.sh), with the
// goals: the corpus at most 25 times the floor's time; each doubling of the
// synthetic record within 10% of twice the time.
void PrintRows(const KeepingReporter& reporter) {
  using bench::peers::Fixed;
  using bench::peers::PrintRow;
  const auto& f = reporter.figures;
  auto parse = f.find("BM_ParseSgfCorpus");
  auto floor = f.find("BM_FloorCorpus");
  if (parse != f.end() && floor != f.end()) {
    const double mb_per_s = parse->second.bytes_per_second / 1e6;
    const double ratio = parse->second.ns / floor->second.ns;
    PrintRow("ParseSgf corpus: time / one-pass floor", Fixed(mb_per_s, 1, "MB/s"),
             Fixed(floor->second.bytes_per_second / 1e6, 1, "MB/s"), ratio, "<= 25",
             ratio <= 25 ? "yes" : "no");
    PrintRow("ParseSgf corpus: records", Fixed(parse->second.items_per_second, 0, "rec/s"),
             Fixed(floor->second.items_per_second, 0, "rec/s"), ratio, "-", "-");
  }
  for (const char* series : {"BM_ParseSgfSynthetic", "BM_ParseSgfUnclosed"}) {
    auto it = f.find(series);
    if (it == f.end()) continue;
    const bool goal = std::string_view(series) == "BM_ParseSgfSynthetic";
    const auto& counters = it->second.counters;
    for (size_t i = 1; i < std::size(kScales); ++i) {
      auto big = counters.find(std::to_string(kScales[i]) + "x_ms");
      auto half = counters.find(std::to_string(kScales[i - 1]) + "x_ms");
      if (big == counters.end() || half == counters.end()) continue;
      const double ratio = big->second / half->second;
      PrintRow(std::string(series + 3) + " " + std::to_string(kScales[i]) + "x / " +
                   std::to_string(kScales[i - 1]) + "x",
               Fixed(big->second, 3, "ms"), Fixed(half->second, 3, "ms"), ratio,
               goal ? "1.8 to 2.2" : "-", !goal ? "-" : ratio >= 1.8 && ratio <= 2.2 ? "yes" : "no");
    }
  }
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
  Corpus();  // read every file before anything is timed
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(reporter);
  PrintRows(reporter);
  return 0;
}
