// One run of a match: what its games share, whichever design plays them
// (run_on_loops.h, run_on_threads.h). A Run holds the results file and
// what an earlier run left in it, the plan and the schedule of this run's
// shard, the live engines, the tally of every game for the test and the
// report, and the progress lines. As each game ends, Keep writes its
// record, then its results line, then the progress, and the report when it
// is due.
//
// Threads. A Run is made and checked (CheckRecords, CheckFirst) on the
// match's main thread before any game starts, and read there (Games,
// Statistics, the final report) after every game has ended. While games
// run, Next, SetupOf, Keep and Stop may be called from any thread: the
// schedule has its own lock, and everything Keep changes is under the
// run's lock (mu_), held while a results line is appended and the report
// rewritten; a record is written before the lock is taken. live() may be
// used from any thread at any time (the signal thread stops it).
#ifndef BOTWIRE_MATCH_RUN_H_
#define BOTWIRE_MATCH_RUN_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "botwire/match/game/game.h"
#include "botwire/match/options.h"
#include "botwire/match/plan.h"
#include "botwire/match/progress.h"
#include "botwire/match/report/report.h"
#include "botwire/match/results/continuation.h"
#include "botwire/match/results/kept_games.h"
#include "botwire/match/schedule.h"
#include "botwire/match/stats/ratings.h"
#include "botwire/match/stats/sprt.h"
#include "botwire/match/stats/standings.h"
#include "botwire/match/stats/tally.h"
#include "botwire/supervise/live_engines.h"
#include "botwire/version.h"
#include "stonerec/sgfwriter.h"

namespace botwire::match {

// The records' AP value.
inline constexpr const char* kApplication = "botwire-match:" BOTWIRE_VERSION;

class Run {
 public:
  // The run of `options` (which must outlive it), from `openings` (as
  // LoadOpenings read them), the results file (null: none) and what it
  // held. The games an earlier run finished are counted as they are; a
  // continued match whose file holds the test's decision (or, from a file
  // that recorded none, whose games take the LLR across a bound) plays
  // nothing.
  Run(const MatchOptions& options, std::vector<stonerec::GameRecord> openings,
      std::unique_ptr<results::ResultsFile> results, results::ResultsContent earlier);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  supervise::LiveEngines& live() { return live_; }

  // Before the first game: the records this run will write may not
  // replace another run's (a -sgf-dir that does not exist yet holds none).
  // Errors as CheckRecordDir's (kRefused for a record it may not
  // replace).
  Error CheckRecords();

  // Whether this run has a game to play: its shard has games no earlier
  // run finished, and the test has not decided.
  bool HasGamesToPlay() const;

  // Before the first game: the check of every engine (preflight.h), when
  // this run has games to play.
  Error CheckFirst();

  // The next game to play, or 0 when there is none: the match is
  // stopping, or the schedule is done (closed first when the stop file
  // exists). Any thread.
  int64_t Next();

  // What game `game` (one Next handed out) is to be. Any thread.
  game::GameSetup SetupOf(int64_t game) const;

  // Keeps a game that was played: writes its record, then its line, then
  // tells the user (the progress, the report). Errors: the record's or the
  // line's write, or three games in a row ended with a refused set-up; the
  // caller then ends the match (Stop). Any thread; the keeping of
  // different games may overlap (their records are written at once, their
  // lines one after the other).
  Error Keep(game::PlayedGame* played);

  // Ends the run early: the first failure is the one reported; every
  // engine is stopped. Any thread.
  void Stop(const Error& error);

  // After the last game: the progress line is done.
  void GamesOver();

  // The games of the results file and of this run, as the summary counts
  // them. After the games.
  results::GameList Games() const;
  // The failure that ended the run early; ok when none. After the games.
  Error failure() const;

  // The statistics of the games `games` holds (as Games gives them).
  stats::TournamentSummary Statistics(const results::GameList& games) const;

  // After the games: the report's last page, when the match has one.
  void WriteFinalReport();
  // The last failure to write the report; ok when every page was written.
  // The first failure is told on standard error as it comes ("botwire-match:
  // report: write PATH: ERRNO TEXT"); the match goes on. After the games.
  Error report_failure() const;

 private:
  // Writes the report, when the match has one, at the end or when the
  // last one is 5 seconds old; keeps a failure in report_failure_.
  void WriteReportNow(bool finished) REQUIRES(mu_);

  // The largest game number the results file holds as ended.
  int64_t LastFinished() const;

  // Counts `game` (of `list`) in the statistics and the report's list.
  // Under mu_, or in the constructor. True when it completed a sample of
  // the test.
  bool Count(const results::GameList& list, const results::KeptGame& game,
             const std::string* result = nullptr) REQUIRES(mu_);

  // Keeps the label of each engine number for the statistics' tables.
  void NoteName(const results::GameList::Engine& engine) REQUIRES(mu_);

  // Whether the stop file exists: then no further unit starts.
  void CheckStopFile();

  // Whether the results file holds game `game` as ended. earlier_ does not
  // change while games run, so any thread may ask.
  bool Finished(int64_t game) const;

  int64_t FinishedInShard() const;

  const MatchOptions& options_;
  const std::vector<stonerec::GameRecord> openings_;
  const std::unique_ptr<results::ResultsFile> results_;
  const std::string id_;  // the match's identity: records are named with it
  const results::ResultsContent earlier_;
  const MatchPlan plan_;
  // The games whose records this run may replace (CheckRecords); set before
  // the games start.
  std::set<int64_t> replaceable_;
  supervise::LiveEngines live_;
  // How each engine (by command line) hears its clock: written by the
  // check before the first game, read by the games after it.
  std::map<std::string, game::TimeForm> time_forms_;
  // The run's lock: what games change as they are kept.
  mutable Mutex mu_;
  results::GameList played_ GUARDED_BY(mu_);
  Schedule schedule_;
  Progress progress_ GUARDED_BY(mu_);
  Error failure_ GUARDED_BY(mu_);
  static constexpr int64_t kSetupRefusalsToStop = 3;
  // Games ended with a refused set-up, in a row in the order kept.
  int64_t refused_in_a_row_ GUARDED_BY(mu_) = 0;
  // The statistics as games end, for the test and the report.
  stats::PairingTally tally_ GUARDED_BY(mu_);
  std::optional<stats::SprtSettings> sprt_;  // the test this run decides by; none in a shard
  bool decided_before_ = false;  // the results file holds the test's decision
  stats::RatingAnchor anchor_;               // set before the games start
  // The report's state: engine labels by number, the last games, when the
  // page was last written.
  std::vector<std::string> report_names_ GUARDED_BY(mu_);
  std::deque<report::ReportGame> report_games_ GUARDED_BY(mu_);
  bool report_written_ GUARDED_BY(mu_) = false;
  std::chrono::steady_clock::time_point report_time_ GUARDED_BY(mu_);
  Error report_failure_ GUARDED_BY(mu_);
};

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_RUN_H_
