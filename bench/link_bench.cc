// The engine link against bench_peer, each figure beside floors measured in
// the same run on the same peer:
//
//   round trip  SendCMD of one short command, beside a client that writes
//               and reads the pipes itself on one thread ("direct"), and a
//               reader thread that wakes the caller through a condition
//               variable and does nothing else ("hand-off")
//   move        one self-play move (GenMove) against the peer writing 3
//               analysis lines and its answer at once, beside two reader
//               threads that hand the lines to a waiting caller, and a
//               client on one thread that drains both pipes with poll()
//   analysis    one genmove during which the peer writes many analysis
//               lines on standard error, beside one thread that drains both
//               pipes with poll(); the link's ErrOut is checked against the
//               lines the peer wrote, byte for byte
//
//   link_bench            40,000 commands a round, 100,000 lines a genmove,
//                         nine rounds
//   link_bench --small    2,000 commands, 10,000 lines, five rounds (also with
//                         BENCH_SMALL=1), so that CI can run it quickly
//
// A round runs each figure's sides (the link and its floors) one right
// after the other, in an order that turns round every round
// (bench/peers/measured_run.h): each benchmark is registered once per
// round, and the library runs them in that order. Each row is the median
// of the rounds' ratios, the link against the floor of its own round, with
// their range. Google Benchmark flags pass through (a filter keeps the
// rounds in order; random interleaving would break the pairs). After the
// library's own table come
// the "@row" lines of the suite's table (see bench/run.sh). Exits with 1
// when a benchmark could not run to its end; the figures never fail it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/fdio.h"
#include "bench/peers/analysis_text.h"
#include "bench/peers/child.h"
#include "bench/peers/hand_off.h"
#include "bench/peers/link.h"
#include "bench/peers/measured_run.h"
#include "bench/peers/reporter.h"
#include "botwire/gtpcommand.h"
#include "botwire/gtpcommand/cmdclient.h"
#include "botwire/gtpcommand/tasks.h"

namespace {

using botwire::gtpcommand::CMDClient;
using botwire::Error;
using botwire::WriteAll;

constexpr std::string_view kCommand = "name";

struct Sizes {
  int64_t commands = 40000;  // round trips per round
  int64_t lines = 100000;    // analysis lines per genmove
  int64_t genmoves = 5;      // genmoves per round
  int rounds = 9;
};
Sizes sizes;

std::shared_ptr<botwire::GTPCommand> StartLink(benchmark::State& state,
                                               const std::vector<std::string>& args,
                                               std::shared_ptr<CMDClient>* client) {
  return bench::peers::StartLink(state, PEER_PATH, args, client);
}

using bench::peers::StopLink;

// Starts the peer and asks it "version", as the link does, so that the
// peer's own start-up is over before anything is timed.
bool StartPeer(benchmark::State& state, const std::vector<std::string>& args,
               bench::peers::Child* peer) {
  std::string error;
  if (!peer->Start(PEER_PATH, args, &error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  std::string pending;
  if (WriteAll(peer->in(), "version\n") != 0 || !bench::peers::ReadPast(peer->out(), "\n\n", &pending)) {
    state.SkipWithError("the peer does not answer");
    return false;
  }
  return true;
}

void LinkLoop(benchmark::State& state, const std::vector<std::string>& peer_args,
              std::string_view command) {
  bench::peers::SendLoop(state, PEER_PATH, peer_args, command);
}

// The hand-off floor: the link's architecture with nothing else (a reader
// thread per stream read, the caller blocked on a condition variable).
void HandOffLoop(benchmark::State& state, const std::vector<std::string>& peer_args,
                 std::string_view command, bool collect_err) {
  bench::peers::Child peer;
  if (!StartPeer(state, peer_args, &peer)) return;
  bench::peers::HandOff hand_off(peer, collect_err);
  std::string err_text;
  for (auto _ : state) {
    if (!hand_off.Exchange(command, collect_err ? &err_text : nullptr)) {
      state.SkipWithError("the peer failed");
      break;
    }
  }
}

void BM_RoundTripLink(benchmark::State& state) { LinkLoop(state, {}, kCommand); }

void BM_RoundTripDirect(benchmark::State& state) {
  bench::peers::Child peer;
  if (!StartPeer(state, {}, &peer)) return;
  const std::string line = std::string(kCommand) + "\n";
  std::string pending;
  for (auto _ : state) {
    if (WriteAll(peer.in(), line) != 0 || !bench::peers::ReadPast(peer.out(), "\n\n", &pending)) {
      state.SkipWithError("the peer failed");
      break;
    }
  }
}

void BM_RoundTripHandOff(benchmark::State& state) {
  HandOffLoop(state, {}, kCommand, /*collect_err=*/false);
}

// The analysis lines of the move figures: what an engine writes for the
// few candidates it shows.
const std::vector<std::string> kMoveArgs = {"lines=3"};

void BM_MoveLink(benchmark::State& state) { LinkLoop(state, kMoveArgs, "genmove B"); }

void BM_MoveHandOff(benchmark::State& state) {
  HandOffLoop(state, kMoveArgs, "genmove B", /*collect_err=*/true);
}

void BM_MovePoll(benchmark::State& state) {
  bench::peers::Child peer;
  if (!StartPeer(state, kMoveArgs, &peer)) return;
  std::string err_text;
  for (auto _ : state) {
    err_text.clear();
    if (!bench::peers::PollExchange(peer, "genmove B", 4096, &err_text)) {
      state.SkipWithError("the peer failed");
      break;
    }
  }
}

// What the analysis check found, over every genmove of the run.
struct Collected {
  int64_t fewest_lines = INT64_MAX;  // lines in the poorest ErrOut
  bool in_order = true;              // every ErrOut a prefix of the text
  bool seen = false;
};
Collected link_collected;
Collected floor_collected;

// Every ErrOut must be the peer's text, or a prefix of it that ends at a
// line feed: lines may be missing only at the end (handled after the
// answer), never in between, and never out of order.
void Check(std::string_view err_out, const std::string& expected, Collected* c) {
  const bool prefix = err_out.size() <= expected.size() &&
                      expected.compare(0, err_out.size(), err_out) == 0 &&
                      (err_out.empty() || err_out.back() == '\n');
  c->in_order = c->in_order && prefix;
  c->fewest_lines = std::min<int64_t>(c->fewest_lines, std::count(err_out.begin(), err_out.end(), '\n'));
  c->seen = true;
}

std::vector<std::string> AnalysisArgs() { return {"lines=" + std::to_string(sizes.lines)}; }

const std::string& ExpectedAnalysis() {
  static const std::string* text = new std::string(bench::peers::AnalysisText(sizes.lines));
  return *text;
}

void BM_AnalysisLink(benchmark::State& state) {
  std::shared_ptr<CMDClient> client;
  std::shared_ptr<botwire::GTPCommand> gtp = StartLink(state, AnalysisArgs(), &client);
  if (!gtp) return;
  botwire::gtpcommand::Result result;
  for (auto _ : state) {
    Error err = gtp->GenMove("B", &result);
    state.PauseTiming();
    if (!err.ok()) {
      state.SkipWithError(err.text().c_str());
      break;
    }
    Check(result.ErrOut, ExpectedAnalysis(), &link_collected);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * sizes.lines);
  StopLink(std::move(client));
}

// The argument is the floor's read size: 4096 bytes, the link's own, or
// 65536, which the link's fixed buffer rules out.
void BM_AnalysisPoll(benchmark::State& state) {
  bench::peers::Child peer;
  if (!StartPeer(state, AnalysisArgs(), &peer)) return;
  const size_t read_size = static_cast<size_t>(state.range(0));
  std::string err_text;
  for (auto _ : state) {
    err_text.clear();
    if (!bench::peers::PollExchange(peer, "genmove B", read_size, &err_text)) {
      state.SkipWithError("the peer failed");
      break;
    }
    state.PauseTiming();
    Check(err_text, ExpectedAnalysis(), &floor_collected);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * sizes.lines);
}

using bench::peers::KeepingReporter;

std::string Met(bool ok) { return ok ? "yes" : "no"; }

// The rows of the figures that ran (a filter may leave some out): each
// side's rounds in the order they ran, paired round by round.
void PrintTable(const KeepingReporter& r) {
  using bench::peers::Fixed;
  using bench::peers::Goal;
  using bench::peers::MedianOf;
  using bench::peers::PrintRatioRow;
  using bench::peers::Ratios;
  auto ran = [&r](std::initializer_list<const char*> names) {
    size_t rounds = 0;
    for (const char* name : names) {
      const size_t n = r.Times(name).size();
      if (n == 0 || (rounds != 0 && n != rounds)) return false;
      rounds = n;
    }
    return true;
  };
  auto us = [&r](const char* name) { return Fixed(MedianOf(r.Times(name)) * 1e6, 2, "us"); };
  // Time over time: the link's rounds over the floor's.
  auto time_row = [&](const char* figure, const char* value, const char* floor, const Goal& goal) {
    PrintRatioRow(figure, us(value), us(floor), Ratios(r.Times(value), r.Times(floor)), goal);
  };
  if (ran({"BM_RoundTripLink", "BM_RoundTripDirect", "BM_RoundTripHandOff"})) {
    time_row("round trip: SendCMD / hand-off", "BM_RoundTripLink", "BM_RoundTripHandOff",
             Goal::AtMost(1.15));
    time_row("round trip: SendCMD / direct", "BM_RoundTripLink", "BM_RoundTripDirect",
             Goal::None());
    time_row("round trip: hand-off / direct", "BM_RoundTripHandOff", "BM_RoundTripDirect",
             Goal::None());
  }
  if (ran({"BM_MoveLink", "BM_MoveHandOff", "BM_MovePoll"})) {
    time_row("move, 3 lines: GenMove / two-reader hand-off", "BM_MoveLink", "BM_MoveHandOff",
             Goal::AtMost(1.3));
    time_row("move, 3 lines: GenMove / one-thread poll()", "BM_MoveLink", "BM_MovePoll",
             Goal::None());
  }

  // Rate over rate: the floor's time over the link's, round by round.
  const double lines = static_cast<double>(sizes.lines);
  auto rate = [&](const char* name) {
    return Fixed(lines / MedianOf(r.Times(name)) / 1e6, 2, "Mlines/s");
  };
  if (ran({"BM_AnalysisLink", "BM_AnalysisPoll/4096", "BM_AnalysisPoll/65536"})) {
    const std::vector<double>& link = r.Times("BM_AnalysisLink");
    PrintRatioRow("analysis: link / poll(), 4 KiB reads", rate("BM_AnalysisLink"),
                  rate("BM_AnalysisPoll/4096"), Ratios(r.Times("BM_AnalysisPoll/4096"), link),
                  Goal::AtLeast(0.5));
    PrintRatioRow("analysis: link / poll(), 64 KiB reads", rate("BM_AnalysisLink"),
                  rate("BM_AnalysisPoll/65536"), Ratios(r.Times("BM_AnalysisPoll/65536"), link),
                  Goal::None());
  }
  const std::pair<const char*, const Collected*> checks[] = {
      {"analysis: link ErrOut", &link_collected}, {"analysis: poll() text", &floor_collected}};
  for (const auto& [name, c] : checks) {
    if (!c->seen) continue;
    const std::string value = std::to_string(c->fewest_lines) + "/" +
                              std::to_string(sizes.lines) +
                              (c->in_order ? " in order" : " DISORDERED");
    bench::peers::PrintRow(name, value, "-", static_cast<double>(c->fewest_lines) / lines,
                           "all, in order", Met(c->in_order && c->fewest_lines == sizes.lines));
  }
}

}  // namespace

int main(int argc, char** argv) {
  botwire::ReserveStandardDescriptors();
  std::vector<char*> args(argv, argv + argc);
  if (bench::peers::SmallRun(&args)) sizes = Sizes{2000, 10000, 3, 5};
  ExpectedAnalysis();  // built before anything is timed

  struct Entry {
    const char* name;
    void (*fn)(benchmark::State&);
    int64_t iterations;
    benchmark::TimeUnit unit;
    int64_t arg;  // 0: none
  };
  // The sides of each figure, a group to a figure, the goal's floor in the
  // middle, next to the link in every round.
  const std::vector<std::vector<Entry>> groups = {
      {{"BM_RoundTripDirect", BM_RoundTripDirect, sizes.commands, benchmark::kMicrosecond, 0},
       {"BM_RoundTripHandOff", BM_RoundTripHandOff, sizes.commands, benchmark::kMicrosecond, 0},
       {"BM_RoundTripLink", BM_RoundTripLink, sizes.commands, benchmark::kMicrosecond, 0}},
      {{"BM_MovePoll", BM_MovePoll, sizes.commands, benchmark::kMicrosecond, 0},
       {"BM_MoveHandOff", BM_MoveHandOff, sizes.commands, benchmark::kMicrosecond, 0},
       {"BM_MoveLink", BM_MoveLink, sizes.commands, benchmark::kMicrosecond, 0}},
      {{"BM_AnalysisPoll", BM_AnalysisPoll, sizes.genmoves, benchmark::kMillisecond, 65536},
       {"BM_AnalysisPoll", BM_AnalysisPoll, sizes.genmoves, benchmark::kMillisecond, 4096},
       {"BM_AnalysisLink", BM_AnalysisLink, sizes.genmoves, benchmark::kMillisecond, 0}},
  };
  // Registered round by round (the library runs them in this order), all
  // the rounds of one figure before the next figure's.
  for (const std::vector<Entry>& group : groups) {
    for (int round = 0; round < sizes.rounds; ++round) {
      for (size_t i : bench::peers::RoundOrder(group.size(), round)) {
        const Entry& e = group[i];
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(e.name, e.fn);
        if (e.arg != 0) b->Arg(e.arg);
        b->Iterations(e.iterations)->UseRealTime()->Unit(e.unit);
      }
    }
  }

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  KeepingReporter reporter(isatty(1) ? benchmark::ConsoleReporter::OO_ColorTabular
                                     : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintTable(reporter);
  return reporter.failed() ? 1 : 0;
}
