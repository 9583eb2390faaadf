// What it costs to recompute a tournament's statistics, and to rewrite its
// report, after a game when 100,000 games have been played, beside the
// time of one game, in the same run:
//
//   floor    the wall time of one match game of 200 moves between two
//            test engines (which answer at once): the program started,
//            both engines started and set up, 200 genmoves, the record
//            and the results line written, everything ended
//   stats    one game added to the counts of a round robin of 5 engines
//            (10 pairings, games in pairs), then every pairing's
//            statistics, the ratings' fit with intervals, an SPRT on the
//            first pairing, and the JSON of all of it
//   report   the statistics without their JSON, then the HTML page (the score series of 100,000
//            games, the last 200 games) written through a temporary file
//            and a rename; beside the game, and beside the 5 seconds
//            between two rewrites of a running match
//
// Goal: each at most 1% of its floor. Every round times the statistics,
// the game and the report one right after the other, the game in the
// middle and the order turned round every round
// (bench/peers/measured_run.h), so that each figure is set beside the game
// of its own round; each row is the median of the rounds' ratios, with
// their range. The report's rewrite is mostly the file system's work (a
// new file and a rename, some hundreds of microseconds on a busy disk), so
// its ratio to a game this short swings with the machine.
//
//   stats_bench            1,000 updates a round, seven rounds
//   stats_bench --small    100, five rounds (also with BENCH_SMALL=1)
//
// Prints the "@row" lines of the suite's table (see bench/run.sh). Exits
// with 1 when the match program does not run to its end.
#include <errno.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fdio.h"
#include "bench/peers/child.h"
#include "bench/peers/legal_moves.h"
#include "bench/peers/measured_run.h"
#include "botwire/match/report/report.h"
#include "botwire/match/stats/standings.h"
#include "botwire/match/stats/stats_json.h"

namespace {

using bench::peers::Fixed;
using botwire::match::stats::ChartSeries;
using botwire::match::stats::PairingRecord;
using botwire::match::report::ReportGame;
using botwire::match::report::ReportInput;
using Clock = std::chrono::steady_clock;

constexpr size_t kEngines = 5;
constexpr int64_t kGames = 100000;

// A round robin in progress, kept as a match program keeps it: counts per
// pairing, a bounded score series each, the last games.
class Tournament {
 public:
  Tournament() {
    for (size_t a = 0; a < kEngines; ++a) {
      names_.push_back("engine " + std::to_string(a + 1));
      for (size_t b = a + 1; b < kEngines; ++b) pairings_.push_back({a, b, {}, true, {}});
    }
    scores_.resize(pairings_.size());
    pending_.assign(pairings_.size(), -1);
    while (played_ < kGames) AddGame();
  }

  // One more game, in the schedule's order (pairings interleaved, the two
  // games of a pair in a row).
  void AddGame() {
    const size_t p = static_cast<size_t>(played_ / 2) % pairings_.size();
    PairingRecord& pairing = pairings_[p];
    // Outcomes from a fixed stream: the lower-numbered engine of a pairing
    // wins more often, the more so the further apart their numbers are.
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    const double u = static_cast<double>(state_ >> 11) / 9007199254740992.0;
    const double edge = 0.04 * static_cast<double>(pairing.b - pairing.a);
    const int points2 = u < 0.40 + edge ? 2 : u < 0.60 + edge ? 1 : 0;  // half points
    (points2 == 2 ? pairing.games.wins : points2 == 1 ? pairing.games.draws
                                                      : pairing.games.losses) += 1;
    if (pending_[p] < 0) {
      pending_[p] = points2;
    } else {
      ++pairing.pairs.n[static_cast<size_t>(pending_[p] + points2)];
      pending_[p] = -1;
    }
    const botwire::match::stats::GameCounts& c = pairing.games;
    scores_[p].Add(static_cast<double>(c.games()),
                   (static_cast<double>(c.wins) + static_cast<double>(c.draws) / 2) /
                       static_cast<double>(c.games()));
    ++played_;
    ReportGame game;
    game.game = played_;
    game.black = names_[played_ % 2 ? pairing.a : pairing.b];
    game.white = names_[played_ % 2 ? pairing.b : pairing.a];
    game.result = points2 == 1 ? "0" : "B+R";
    game.reason = points2 == 1 ? "score" : "resignation";
    game.moves = 150;
    game.seconds_per_move = 0.1;
    game.record = "sgf/game-" + std::to_string(played_) + ".sgf";
    last_.push_back(std::move(game));
    if (last_.size() > botwire::match::report::kReportGames) last_.pop_front();
  }

  // Everything recomputed: the JSON's length (so nothing is optimised away).
  size_t Statistics() const {
    const botwire::match::stats::SprtSettings sprt{0, 5, 0.05, 0.05};
    return botwire::match::stats::StatisticsJson(
               botwire::match::stats::SummariseTournament(names_, pairings_, {}, &sprt))
        .size();
  }

  // The same, then the report written to `path`.
  size_t Report(const std::string& path) const {
    const botwire::match::stats::SprtSettings sprt{0, 5, 0.05, 0.05};
    ReportInput input;
    input.title = "round robin";
    input.results_file = "results.jsonl";
    input.summary = botwire::match::stats::SummariseTournament(names_, pairings_, {}, &sprt);
    input.scores = scores_;
    input.games.assign(last_.begin(), last_.end());
    const std::string html = botwire::match::report::ReportHtml(input);
    if (!botwire::match::report::WriteReport(path, html).ok()) return 0;
    return html.size();
  }

 private:
  std::vector<std::string> names_;
  std::vector<PairingRecord> pairings_;
  std::vector<ChartSeries> scores_;
  std::vector<int> pending_;  // the first game's half points of an open pair; -1: none
  std::deque<ReportGame> last_;
  int64_t played_ = 0;
  uint64_t state_ = 42;
};

// The wall time of one game of the match program, in seconds; NaN when it
// fails.
double GameSeconds(const std::string& dir) {
  std::filesystem::remove_all(dir + "/sgf");
  std::filesystem::remove(dir + "/r.jsonl");
  const bench::peers::ProgramCost cost = bench::peers::RunMeasured(
      MATCH_PATH,
      {"-black", std::string(TESTENGINE_PATH) + " " + bench::peers::LegalMovesArgument(1), "-white",
       std::string(TESTENGINE_PATH) + " " + bench::peers::LegalMovesArgument(-1), "-max-moves",
       "200", "-sgf-dir", dir + "/sgf", "-results", dir + "/r.jsonl"});
  return cost.ok ? cost.wall : NAN;
}

}  // namespace

int main(int argc, char** argv) {
  botwire::ReserveStandardDescriptors();
  std::vector<char*> args(argv, argv + argc);
  const bool small = bench::peers::SmallRun(&args);
  const int updates = small ? 100 : 1000;
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  char pattern[] = "/tmp/stats-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::fprintf(stderr, "stats_bench: mkdtemp: %d\n", errno);
    return 1;
  }
  const std::string dir = pattern;

  Tournament tournament;
  std::vector<double> game, stats, report;
  size_t sink = 0;
  auto time_stats = [&] {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < updates; ++i) {
      tournament.AddGame();
      sink += tournament.Statistics();
    }
    stats.push_back(std::chrono::duration<double>(Clock::now() - start).count() / updates);
    return true;
  };
  auto time_game = [&] {
    game.push_back(GameSeconds(dir));
    return !std::isnan(game.back());
  };
  auto time_report = [&] {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < updates / 10; ++i) {
      tournament.AddGame();
      sink += tournament.Report(dir + "/report.html");
    }
    report.push_back(std::chrono::duration<double>(Clock::now() - start).count() /
                     (updates / 10));
    return true;
  };
  const bool ok = bench::peers::Interleave(small ? 5 : 7, {time_stats, time_game, time_report});
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (!ok || sink == 0) return 1;

  using bench::peers::Goal;
  using bench::peers::MedianOf;
  using bench::peers::PrintRatioRow;
  using bench::peers::Ratios;
  const std::string game_ms = Fixed(MedianOf(game) * 1e3, 2, "ms");
  const std::string report_us = Fixed(MedianOf(report) * 1e6, 1, "us");
  PrintRatioRow("statistics after a game at 100,000 games (5 engines) / one game of 200 moves",
                Fixed(MedianOf(stats) * 1e6, 1, "us"), game_ms, Ratios(stats, game),
                Goal::AtMost(0.01));
  PrintRatioRow("report rewrite at 100,000 games / one game of 200 moves", report_us, game_ms,
                Ratios(report, game), Goal::AtMost(0.01));
  // The match rewrites the page at most every 5 seconds: its share of the
  // match's time, however short the games.
  const std::vector<double> period(report.size(), 5.0);
  PrintRatioRow("report rewrite at 100,000 games / its period of 5 s", report_us, "5 s",
                Ratios(report, period), Goal::AtMost(0.01));
  return 0;
}
