#include "botwire/match/match.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fdio.h"
#include "botwire/match/game/game_log.h"
#include "botwire/match/game/openings.h"
#include "botwire/match/open_files.h"
#include "botwire/match/outputs.h"
#include "botwire/match/plan.h"
#include "botwire/match/results/continuation.h"
#include "botwire/match/results/kept_games.h"
#include "botwire/match/results/records.h"
#include "botwire/match/results/results.h"
#include "botwire/match/results/summary.h"
#include "botwire/match/run.h"
#include "botwire/match/run_on_loops.h"
#include "botwire/match/run_on_threads.h"
#include "botwire/match/stats/standings_text.h"
#include "botwire/match/stats/stats_json.h"
#include "botwire/match/stats/tally.h"
#include "botwire/supervise/crash_cleanup.h"
#include "botwire/supervise/orphans.h"
#include "botwire/supervise/signals.h"
#include "textutil/shown_text.h"

namespace botwire::match {
namespace {

void Say(int fd, const std::string& text) { botwire::WriteAll(fd, text); }

int Fail(const Error& error, int status = 1) {
  // Error texts carry engine output: no control character reaches the
  // terminal.
  Say(2, "botwire-match: " + textutil::TerminalText(error.text()) + "\n");
  return status;
}

// Plays the run's games, `threads` at once, and waits for them: on event
// loops, or one thread per game with BOTWIRE_MATCH_DESIGN=threads (or
// when the loops cannot be made).
void PlayAll(Run* run, int64_t threads) {
  const char* design = getenv("BOTWIRE_MATCH_DESIGN");
  const bool on_threads = design != nullptr && std::string_view(design) == "threads";
  if (on_threads || !PlayOnLoops(run, threads)) PlayOnThreads(run, threads);
  run->GamesOver();
}

// The table of the games of several results files: one per match.
struct MatchTable {
  std::string id;
  results::SettingsInfo settings;  // of its file with the largest game count
  std::vector<results::KeptGame> games;
  std::string settings_line;  // that file's last settings line
  // The test's decision as an unsharded file of the match recorded it.
  std::optional<results::RecordedDecision> decision;
};

}  // namespace

int RunMatch(const MatchOptions& options) {
  supervise::InstallCrashCleanup();
  // Games that would run out of descriptors part-way are not started.
  if (Error enough = RaiseOpenFileLimit(options); !enough.ok()) return Fail(enough);
  // What an engine leaves running outside its process group comes to this
  // process when its parent ends, to be ended with the engine's game.
  if (Error made = supervise::BecomeChildSubreaper(); !made.ok()) return Fail(made);
  // The signals are taken by a thread of their own from here on; until Run
  // exists, a stop has no engines to end and only needs noting.
  std::atomic<Run*> run_for_signals{nullptr};
  std::unique_ptr<supervise::SignalWatcher> signals;
  if (Error made = supervise::SignalWatcher::New(
          [&run_for_signals](int) {
            if (Run* run = run_for_signals.load()) run->live().StopAll();
          },
          &signals);
      !made.ok()) {
    return Fail(made);
  }
  // A stop before the first game ends the program at once, with no table.
  const auto stopping = [&signals] { return signals->Received() != 0; };

  // Everything that can refuse the match is looked at before anything is
  // written: a refused match leaves no file behind.
  if (Error checked = CheckOutputs(options); !checked.ok()) {
    return Fail(checked, checked.Is(ErrorCode::kRefused) ? 2 : 1);
  }
  std::vector<stonerec::GameRecord> openings;
  if (!options.openings.empty()) {
    // A large directory takes a while: a stop ends the reading, and the
    // match, which has not started, prints no table.
    const auto stop = [&signals] { return signals->Received() != 0; };
    if (Error loaded = game::LoadOpenings(options.openings, options.game,
                                          options.opening_choice, &openings, stop);
        !loaded.ok()) {
      return Fail(loaded, loaded.Is(ErrorCode::kRefused) ? 2 : 1);
    }
    if (const int sig = signals->Received(); sig != 0) return supervise::StoppedStatus(sig);
  }
  std::unique_ptr<results::ResultsFile> results;
  results::ResultsContent earlier;
  if (!options.results.empty()) {
    if (Error opened = results::ResultsFile::Open(options.results, MatchSettings(options),
                                                  options.games, stopping, PlannedGameNumbers,
                                                  &results, &earlier);
        !opened.ok()) {
      if (stopping()) return supervise::StoppedStatus(signals->Received());
      return Fail(opened, opened.Is(ErrorCode::kRefused) ? 2 : 1);
    }
  }
  results::ResultsFile* const results_file = results.get();

  Run run(options, std::move(openings), std::move(results), std::move(earlier));
  if (Error checked = run.CheckRecords(); !checked.ok()) {
    return Fail(checked, checked.Is(ErrorCode::kRefused) ? 2 : 1);
  }
  if (stopping()) return supervise::StoppedStatus(signals->Received());
  // A stop file from an earlier match would make this one play nothing and
  // look done: said, and a status of its own. A shard that starts after
  // the stop file was made has only come late.
  if (!options.stop_file.empty() && access(options.stop_file.c_str(), F_OK) == 0 &&
      run.HasGamesToPlay()) {
    Fail(Error::Failure("stop file " + options.stop_file + " exists: no game started"));
    return options.shard_count > 1 ? 0 : 3;
  }

  // Only now is anything written: the results file's first lines, the
  // directories.
  if (results_file != nullptr) {
    if (Error begun = results_file->Begin(); !begun.ok()) {
      return Fail(begun, begun.Is(ErrorCode::kRefused) ? 2 : 1);
    }
  }
  if (!options.sgf_dir.empty()) {
    if (Error made = results::MakeRecordDir(options.sgf_dir); !made.ok()) return Fail(made);
  }
  if (!options.log_dir.empty()) {
    if (Error made = game::MakeLogDir(options.log_dir); !made.ok()) return Fail(made);
  }
  run_for_signals.store(&run);
  // A signal taken before the store above found no run: stop this one now.
  if (stopping()) run.live().StopAll();
  if (Error checked = run.CheckFirst(); !checked.ok()) {
    // No game was played: no table either.
    signals.reset();
    return Fail(checked);
  }
  PlayAll(&run, options.threads);
  // Every game is over: what is left among this process's children is
  // no engine, and nobody else will end it.
  run.live().EndOrphans(SessionOptions().term_grace);
  // From here on a signal has nothing left to stop.
  const int sig = signals->Received();
  signals.reset();

  const results::GameList games = run.Games();
  run.WriteFinalReport();
  Say(1, results::SummaryTable(games) + stats::StandingsText(run.Statistics(games)));
  const Error failure = run.failure();
  if (!failure.ok()) Fail(failure);
  // A report that could not be written is told once more, last.
  const Error report = run.report_failure();
  if (!report.ok()) Fail(report);
  // A stop by signal says so in the status, also after a failure.
  if (sig != 0) return supervise::StoppedStatus(sig);
  return failure.ok() && report.ok() ? 0 : 1;
}

int RunSummary(const MatchOptions& options) {
  const std::vector<std::string>& paths = options.summary;
  if (paths.size() > std::numeric_limits<uint16_t>::max()) {
    return Fail(Error::Failure("-summary takes at most 65535 files"), 2);
  }
  // Every file's games in one list, each file's match by its identity.
  results::GameList all;
  std::vector<MatchTable> tables;
  std::vector<size_t> table_of_file(paths.size(), 0);
  for (size_t i = 0; i < paths.size(); ++i) {
    results::ResultsContent content;
    if (Error read =
            results::ReadResultsFile(paths[i], static_cast<uint16_t>(i), nullptr,
                                     PlannedGameNumbers, &content);
        !read.ok()) {
      return Fail(read, read.Is(ErrorCode::kRefused) ? 2 : 1);
    }
    if (content.empty) continue;  // a match that never started
    results::SettingsInfo last;
    results::ReadSettingsLine(content.last_settings, &last);
    size_t t = 0;
    while (t < tables.size() && tables[t].id != content.first.id) ++t;
    if (t == tables.size()) {
      tables.push_back({content.first.id, last, {}, content.last_settings, std::nullopt});
    }
    if (last.games > tables[t].settings.games) {
      tables[t].settings = last;
      tables[t].settings_line = content.last_settings;
    }
    table_of_file[i] = t;
    // Shards never run the test; the file of a whole match says where it
    // decided.
    if (content.decision && !tables[t].decision &&
        !stats::ShapeOfSettingsLine(content.last_settings).sharded) {
      tables[t].decision = content.decision;
    }
    all.Append(content.games);
  }

  // Each game of a match once: the same line in two files is one game (a
  // file given twice, shards that overlap); two different lines are two
  // accounts of one game, and the summary cannot choose.
  std::vector<results::KeptGame>& games = all.games();
  std::stable_sort(games.begin(), games.end(),
                   [&](const results::KeptGame& a, const results::KeptGame& b) {
                     const size_t ta = table_of_file[a.file], tb = table_of_file[b.file];
                     return ta != tb ? ta < tb : a.game < b.game;
                   });
  for (size_t i = 0; i < games.size();) {
    const results::KeptGame& first = games[i];
    MatchTable& table = tables[table_of_file[first.file]];
    table.games.push_back(first);
    size_t j = i + 1;
    for (; j < games.size() && games[j].game == first.game &&
           table_of_file[games[j].file] == table_of_file[first.file];
         ++j) {
      if (games[j].line_hash != first.line_hash) {
        return Fail(Error::Failure("game " + std::to_string(first.game) + " of match " +
                                   table.id + " differs between " + paths[first.file] +
                                   " and " + paths[games[j].file]),
                    2);
      }
    }
    i = j;
  }

  // Each match's statistics, from its games and what its settings say of
  // pairs and of a test (the shards of a test give it back whole).
  std::vector<stats::TournamentSummary> stats(tables.size());
  for (size_t t = 0; t < tables.size(); ++t) {
    const stats::MatchShape shape = stats::ShapeOfSettingsLine(tables[t].settings_line);
    std::optional<stats::SprtDecision> decision;
    if (tables[t].decision) decision = stats::DecisionOfRecord(*tables[t].decision, shape.paired);
    if (Error summed = stats::SummariseGames(all, tables[t].games, shape, decision,
                                             options.anchor, &stats[t]);
        !summed.ok()) {
      return Fail(summed, 2);
    }
  }
  if (options.json) {
    // One object for other tools: of one match only.
    if (tables.size() > 1) {
      return Fail(Error::Failure("-json takes the results files of one match; these hold " +
                                 std::to_string(tables.size()) + " (" + tables[0].id + ", " +
                                 tables[1].id + ", ...)"),
                  2);
    }
    Say(1, stats::StatisticsJson(stats.empty() ? stats::TournamentSummary{} : stats[0]) + "\n");
    return 0;
  }
  if (tables.size() <= 1) {
    Say(1, results::SummaryTable(
               all, tables.empty() ? std::span<const results::KeptGame>() : tables[0].games) +
               (stats.empty() ? std::string() : stats::StandingsText(stats[0])));
    return 0;
  }
  // Matches of different settings are never added up: one table each.
  std::string out;
  for (size_t t = 0; t < tables.size(); ++t) {
    const MatchTable& table = tables[t];
    if (!out.empty()) out += "\n";
    out += "match " + table.id + ": " + textutil::ShownText(table.settings.described, 0) + "\n";
    out += results::SummaryTable(all, table.games) + stats::StandingsText(stats[t]);
  }
  Say(1, out);
  return 0;
}

}  // namespace botwire::match
