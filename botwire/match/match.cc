#include "botwire/match/match.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "botwire/gtpcommand/fdio.h"
#include "botwire/match/continuation.h"
#include "botwire/match/crash_cleanup.h"
#include "botwire/match/game.h"
#include "botwire/match/game_log.h"
#include "botwire/match/live_engines.h"
#include "botwire/match/openings.h"
#include "botwire/match/preflight.h"
#include "botwire/match/orphans.h"
#include "botwire/match/progress.h"
#include "botwire/match/records.h"
#include "botwire/match/results.h"
#include "botwire/match/schedule.h"
#include "botwire/match/signals.h"
#include "botwire/match/summary.h"
#include "stonerec/sgfwriter.h"

namespace botwire::match {
namespace {

void Say(int fd, const std::string& text) { gtpcommand::WriteAll(fd, text); }

int Fail(const Error& error, int status = 1) {
  Say(2, "botwire-match: " + error.text() + "\n");
  return status;
}

// What the games of one run share.
class Run {
 public:
  Run(const MatchOptions& options, std::vector<stonerec::GameRecord> openings,
      std::unique_ptr<ResultsFile> results, std::vector<GameOutcome> earlier)
      : options_(options),
        openings_(std::move(openings)),
        results_(std::move(results)),
        lines_(std::move(earlier)),
        schedule_(options.games, options.shard_index, options.shard_count, DoneGames(lines_)),
        progress_(2, isatty(2) == 1, schedule_.Total(), schedule_.Done()) {}

  LiveEngines& live() { return live_; }

  // Before the first game: the check of every engine (preflight.h), when
  // this run has games to play.
  Error CheckFirst() {
    if (schedule_.Done() >= schedule_.Total()) return Error();
    return CheckEngines(options_, SessionOptions{}, &live_, &kgs_time_);
  }

  // Plays the run's games on `threads` threads and waits for them.
  void PlayAll(int64_t threads) {
    std::vector<std::thread> workers;
    for (int64_t i = 0; i < threads; ++i) {
      try {
        workers.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // fewer threads than asked; the flow below plays too
      }
    }
    if (workers.empty()) Work();
    for (std::thread& worker : workers) worker.join();
    progress_.Finish();
  }

  // The games of the results file and of this run, as the summary counts
  // them.
  std::vector<GameOutcome> Games() const { return LatestGames(lines_); }
  // The failure that ended the run early; ok when none.
  const Error& failure() const { return failure_; }

 private:
  static std::set<int64_t> DoneGames(const std::vector<GameOutcome>& lines) {
    std::set<int64_t> done;
    for (const GameOutcome& game : LatestGames(lines)) done.insert(game.game);
    return done;
  }

  void Work() {
    while (!live_.Stopping()) {
      const int64_t game = schedule_.Next();
      if (game == 0) return;
      PlayedGame played;
      if (Error error = PlayGame(SetupOf(game), &live_, &played); !error.ok()) {
        Stop(error);
        return;
      }
      if (Error error = Keep(&played); !error.ok()) Stop(error);
    }
  }

  GameSetup SetupOf(int64_t game) const {
    GameSetup setup;
    setup.game = game;
    setup.black_engine = options_.alternate && game % 2 == 0 ? 2 : 1;
    setup.black = setup.black_engine == 1 ? options_.black : options_.white;
    setup.white = setup.black_engine == 1 ? options_.white : options_.black;
    setup.referee = options_.referee;
    setup.black_kgs_time = kgs_time_.count(setup.black) > 0;
    setup.white_kgs_time = kgs_time_.count(setup.white) > 0;
    setup.rules = options_.game;
    setup.log_dir = options_.log_dir;
    if (!openings_.empty()) {
      setup.opening = &openings_[OpeningIndex(game, options_.alternate, openings_.size())];
    }
    setup.application = kApplication;
    return setup;
  }

  // Writes the game's record, then its line, then tells the user.
  Error Keep(PlayedGame* played) {
    GameOutcome& outcome = played->outcome;
    Error kept;
    if (!options_.sgf_dir.empty()) {
      const std::string path = RecordPath(options_.sgf_dir, outcome.game, options_.games);
      kept = WriteRecordFile(path, stonerec::WriteSgf(played->record));
      if (kept.ok()) outcome.record = path;
    }
    const std::string line = FormatGameLine(outcome);
    std::lock_guard<std::mutex> lock(mu_);
    if (kept.ok() && results_ != nullptr) kept = results_->Append(line);
    if (!kept.ok()) return kept;
    // The table is made of the games as their lines hold them (times in
    // whole milliseconds, texts made valid UTF-8), so that a table printed
    // now and one printed later from the file agree to the digit.
    GameOutcome as_written;
    if (ParseGameLine(std::string_view(line).substr(0, line.size() - 1), &as_written)) {
      outcome = std::move(as_written);
    }
    progress_.GameDone(outcome);
    // A set-up that engines keep refusing would make every game Void: a
    // few in a row end the match.
    if (outcome.reason != Reason::kInterrupted) {
      refused_in_a_row_ = IsSetupRefusal(outcome.reason) ? refused_in_a_row_ + 1 : 0;
    }
    if (refused_in_a_row_ >= kSetupRefusalsToStop) {
      kept = Error::Failure(std::to_string(refused_in_a_row_) +
                            " games in a row ended with a refused set-up; the last: " +
                            outcome.detail);
    }
    lines_.push_back(std::move(outcome));
    return kept;
  }

  // Ends the run early: the first failure is the one reported.
  void Stop(const Error& error) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (failure_.ok()) failure_ = error;
    }
    live_.StopAll();
  }

  const MatchOptions& options_;
  const std::vector<stonerec::GameRecord> openings_;
  const std::unique_ptr<ResultsFile> results_;
  LiveEngines live_;
  // The engines (by command line) that take kgs-time_settings: written by
  // the check before the first game, read by the games after it.
  std::set<std::string> kgs_time_;
  std::mutex mu_;
  std::vector<GameOutcome> lines_;  // guarded by mu_ while games run
  Schedule schedule_;
  Progress progress_;  // guarded by mu_
  Error failure_;      // guarded by mu_
  static constexpr int64_t kSetupRefusalsToStop = 3;
  int64_t refused_in_a_row_ = 0;  // guarded by mu_: games ended so, in the order kept
};

}  // namespace

int RunMatch(const MatchOptions& options) {
  InstallCrashCleanup();
  // What an engine leaves running outside its process group comes to this
  // process when its parent ends, to be ended with the engine's game.
  if (Error made = BecomeChildSubreaper(); !made.ok()) return Fail(made);
  // The signals are taken by a thread of their own from here on; until Run
  // exists, a stop has no engines to end and only needs noting.
  std::atomic<Run*> run_for_signals{nullptr};
  std::unique_ptr<SignalWatcher> signals;
  if (Error made = SignalWatcher::New(
          [&run_for_signals](int) {
            if (Run* run = run_for_signals.load()) run->live().StopAll();
          },
          &signals);
      !made.ok()) {
    return Fail(made);
  }

  std::vector<stonerec::GameRecord> openings;
  if (!options.openings.empty()) {
    // A large directory takes a while: a stop ends the reading, and the
    // match, which has not started, prints no table.
    const auto stop = [&signals] { return signals->Received() != 0; };
    if (Error loaded = LoadOpenings(options.openings, options.game, &openings, stop);
        !loaded.ok()) {
      return Fail(loaded);
    }
    if (const int sig = signals->Received(); sig != 0) return StoppedStatus(sig);
  }
  if (!options.sgf_dir.empty()) {
    if (Error made = MakeRecordDir(options.sgf_dir); !made.ok()) return Fail(made);
  }
  if (!options.log_dir.empty()) {
    if (Error made = MakeLogDir(options.log_dir); !made.ok()) return Fail(made);
  }
  std::unique_ptr<ResultsFile> results;
  std::vector<GameOutcome> earlier;
  if (!options.results.empty()) {
    bool settings_differ = false;
    if (Error opened =
            ResultsFile::Open(options.results, options, &results, &earlier, &settings_differ);
        !opened.ok()) {
      return Fail(opened, settings_differ ? 2 : 1);
    }
  }

  Run run(options, std::move(openings), std::move(results), std::move(earlier));
  run_for_signals.store(&run);
  // A signal taken before the store above found no run: stop this one now.
  if (signals->Received() != 0) run.live().StopAll();
  if (Error checked = run.CheckFirst(); !checked.ok()) {
    // No game was played: no table either.
    signals.reset();
    return Fail(checked);
  }
  run.PlayAll(options.threads);
  // Every game is over: what is left among this process's children is
  // no engine, and nobody else will end it.
  run.live().EndOrphans(SessionOptions().term_grace);
  // From here on a signal has nothing left to stop.
  const int sig = signals->Received();
  signals.reset();

  Say(1, SummaryTable(run.Games()));
  if (!run.failure().ok()) Fail(run.failure());
  // A stop by signal says so in the status, also after a failure.
  if (sig != 0) return StoppedStatus(sig);
  return run.failure().ok() ? 0 : 1;
}

int RunSummary(const MatchOptions& options) {
  std::vector<GameOutcome> games;
  for (const std::string& path : options.summary) {
    std::vector<GameOutcome> lines;
    if (Error read = ReadResultsFile(path, &lines); !read.ok()) return Fail(read);
    for (GameOutcome& game : LatestGames(lines)) games.push_back(std::move(game));
  }
  Say(1, SummaryTable(games));
  return 0;
}

}  // namespace botwire::match
