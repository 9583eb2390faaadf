#include "botwire/match/match.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <deque>
#include <optional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/fdio.h"
#include "botwire/match/results/continuation.h"
#include "botwire/supervise/crash_cleanup.h"
#include "botwire/gtpcommand/event_loop.h"
#include "botwire/supervise/engine_link.h"
#include "botwire/supervise/loop_link.h"
#include "botwire/match/game/game.h"
#include "botwire/match/game/game_log.h"
#include "botwire/match/results/kept_games.h"
#include "botwire/supervise/live_engines.h"
#include "botwire/match/open_files.h"
#include "botwire/match/game/openings.h"
#include "botwire/supervise/orphans.h"
#include "botwire/match/plan.h"
#include "botwire/match/preflight.h"
#include "botwire/match/progress.h"
#include "botwire/match/results/records.h"
#include "botwire/match/report/report.h"
#include "botwire/match/results/results.h"
#include "textutil/time_text.h"
#include "botwire/match/schedule.h"
#include "textutil/shown_text.h"
#include "botwire/supervise/signals.h"
#include "botwire/match/stats/standings_text.h"
#include "botwire/match/stats/stats_json.h"
#include "botwire/match/results/summary.h"
#include "botwire/match/stats/tally.h"
#include "botwire/supervise/work_queue.h"
#include "stonerec/sgfwriter.h"

namespace botwire::match {
namespace {

void Say(int fd, const std::string& text) { botwire::WriteAll(fd, text); }

int Fail(const Error& error, int status = 1) {
  // Error texts carry engine output: no control character reaches the
  // terminal.
  Say(2, "botwire-match: " + textutil::TerminalText(error.text()) + "\n");
  return status;
}

// How a game the report lists from an earlier run came out: its line's
// result is not kept, its winner is.
std::string VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kBlack:
      return "B+";
    case Verdict::kWhite:
      return "W+";
    case Verdict::kDraw:
      return "0";
    case Verdict::kVoid:
      return "Void";
    default:
      return "?";
  }
}

// A run reserves room for the games it plays up to this many, so that its
// list of games does not grow by doubling (and hold up to twice the room).
constexpr int64_t kReservedGames = 1 << 20;

// What the games of one run share.
class Run {
 public:
  Run(const MatchOptions& options, std::vector<stonerec::GameRecord> openings,
      std::unique_ptr<ResultsFile> results, ResultsContent earlier)
      : options_(options),
        openings_(std::move(openings)),
        results_(std::move(results)),
        id_(results_ != nullptr ? results_->id() : MatchIdentity(MatchSettings(options))),
        earlier_(std::move(earlier)),
        plan_(options),
        schedule_(plan_, options.shard_index, options.shard_count,
                  [this](int64_t game) { return Finished(game); }, LastFinished()),
        progress_(2, isatty(2) == 1, schedule_.Total(), FinishedInShard()),
        tally_(plan_.paired()) {
    played_.Reserve(static_cast<size_t>(
        std::min(kReservedGames, schedule_.Total() - FinishedInShard())));
    // A shard sees only part of the evidence: it never stops on its own
    // test (-stop-file stops shards).
    if (!options.sprt_text.empty() && options.shard_count == 1) {
      sprt_ = options.sprt;
      tally_.TrackSprt(*sprt_);
    }
    // The games an earlier run finished count as they are; one it left
    // interrupted is played again and counts then.
    for (const KeptGame& game : earlier_.games.games()) {
      if (game.reason() != Reason::kInterrupted) Count(earlier_.games, game);
    }
    // A continued match whose test has decided plays only the second games
    // of the pairs it started.
    if (sprt_ && tally_.Sprt(*sprt_).state != SprtState::kContinue) schedule_.Close();
    if (!options.anchor.empty() && plan_.tournament()) {
      std::vector<std::string> names;
      for (const PlanEngine& e : plan_.engines()) names.push_back(e.name);
      // The parser checked it against the same names.
      (void)ParseAnchor(options.anchor, names, &anchor_);
    }
  }

  supervise::LiveEngines& live() { return live_; }

  // Before the first game: the records this run will write may not
  // replace another run's. Errors as CheckRecordDir's.
  Error CheckRecords() {
    if (options_.sgf_dir.empty()) return Error();
    return CheckRecordDir(
        options_.sgf_dir, id_,
        [this](int64_t game) { return schedule_.Holds(game) && !Finished(game); },
        earlier_.unfinished_records, &replaceable_);
  }

  // Before the first game: the check of every engine (preflight.h), when
  // this run has games to play.
  Error CheckFirst() {
    if (FinishedInShard() >= schedule_.Total()) return Error();
    if (!plan_.tournament()) return CheckEngines(options_, SessionOptions{}, &live_, &kgs_time_);
    // A tournament's engines are checked two at a time, each at least once
    // (an odd one out with the first), as Black and White of one game.
    const std::vector<PlanEngine>& engines = plan_.engines();
    for (size_t i = 0; i < engines.size(); i += 2) {
      MatchOptions two = options_;
      two.engines.clear();
      two.black = engines[i].command;
      two.white = engines[i + 1 < engines.size() ? i + 1 : 0].command;
      std::set<std::string> kgs;
      if (Error checked = CheckEngines(two, SessionOptions{}, &live_, &kgs); !checked.ok()) {
        return checked;
      }
      kgs_time_.insert(kgs.begin(), kgs.end());
      if (live_.Stopping()) break;
    }
    return Error();
  }

  // Plays the run's games, `threads` at once, and waits for them: on event
  // loops, or one thread per game with BOTWIRE_MATCH_DESIGN=threads (or
  // when the loops cannot be made).
  void PlayAll(int64_t threads) {
    const char* design = getenv("BOTWIRE_MATCH_DESIGN");
    const bool on_threads = design != nullptr && std::string_view(design) == "threads";
    if (!on_threads && PlayOnLoops(threads)) {
      progress_.Finish();
      return;
    }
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
  // them. After PlayAll.
  GameList Games() const {
    GameList games = earlier_.games;
    games.Append(played_);
    games.KeepLatest();
    return games;
  }
  // The failure that ended the run early; ok when none.
  const Error& failure() const { return failure_; }

  // The statistics of the games `games` holds (as Games gives them).
  TournamentSummary Statistics(const GameList& games) const {
    TournamentSummary summary;
    const SprtSettings* sprt = options_.sprt_text.empty() ? nullptr : &options_.sprt;
    // An anchor that names no engine of a two-engine match (the parser
    // knows their names only in a tournament) leaves the first at 0.
    if (!SummariseGames(games, games.games(), plan_.paired(), sprt, options_.anchor, &summary)
             .ok()) {
      (void)SummariseGames(games, games.games(), plan_.paired(), sprt, "", &summary);
    }
    return summary;
  }

  // Writes the report, when the match has one, at the end or when the
  // last one is 5 seconds old. Under mu_ (or after the games).
  void WriteReportNow(bool finished) {
    if (options_.report.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!finished && report_written_ && now - report_time_ < std::chrono::seconds(5)) return;
    report_written_ = true;
    report_time_ = now;
    ReportInput input;
    input.title = plan_.tournament() ? "botwire-match tournament " + id_ : "botwire-match " + id_;
    input.updated = textutil::UtcTimestamp(std::chrono::system_clock::now());
    input.finished = finished;
    input.results_file = options_.results;
    std::vector<std::string> names;
    for (size_t i = 0; i < report_names_.size(); ++i) names.push_back(report_names_[i]);
    input.summary = tally_.Summarise(names, anchor_, sprt_ ? &*sprt_ : nullptr);
    input.scores = tally_.ScoreCharts();
    input.llr = tally_.llr_chart();
    input.games.assign(report_games_.begin(), report_games_.end());
    // A page that cannot be written is no reason to stop the games.
    (void)WriteReport(options_.report, ReportHtml(input));
  }

 private:
  // The largest game number the results file holds as ended.
  int64_t LastFinished() const {
    int64_t last = 0;
    for (const KeptGame& game : earlier_.games.games()) {
      if (game.reason() != Reason::kInterrupted) last = std::max(last, game.game);
    }
    return last;
  }

  // Counts `game` (of `list`) in the statistics and the report's list.
  // Under mu_, or before the games start. True when it completed a sample
  // of the test.
  bool Count(const GameList& list, const KeptGame& game, const std::string* result = nullptr) {
    const GameList::Engine& black = list.engine(game.engine[0]);
    const GameList::Engine& white = list.engine(game.engine[1]);
    NoteName(black);
    NoteName(white);
    const bool sample = tally_.Add(game.game, black.number, white.number, game.verdict);
    if (!options_.report.empty()) {
      ReportGame shown;
      shown.game = game.game;
      shown.black = black.label;
      shown.white = white.label;
      shown.result = result != nullptr ? *result : VerdictText(game.verdict);
      shown.reason = std::string(ReasonText(game.reason()));
      shown.moves = game.moves;
      const uint32_t genmoves = game.genmoves[0] + game.genmoves[1];
      shown.seconds_per_move =
          genmoves == 0 ? 0
                        : (game.move_mean[0] * game.genmoves[0] + game.move_mean[1] * game.genmoves[1]) /
                              genmoves;
      if (!options_.sgf_dir.empty()) shown.record = RecordPath(options_.sgf_dir, id_, game.game);
      report_games_.push_back(std::move(shown));
      if (report_games_.size() > kReportGames) report_games_.pop_front();
    }
    return sample;
  }

  // Keeps the label of each engine number for the statistics' tables.
  void NoteName(const GameList::Engine& engine) {
    if (engine.number < 1 || engine.number > kMaxMatchEngines) return;
    const size_t i = static_cast<size_t>(engine.number - 1);
    if (report_names_.size() <= i) report_names_.resize(i + 1);
    if (report_names_[i].empty()) report_names_[i] = engine.label;
  }

  // Whether the stop file exists: then no further unit starts.
  void CheckStopFile() {
    if (!options_.stop_file.empty() && access(options_.stop_file.c_str(), F_OK) == 0) {
      schedule_.Close();
    }
  }

  // Whether the results file holds game `game` as ended. earlier_ does not
  // change while games run, so any thread may ask.
  bool Finished(int64_t game) const {
    const KeptGame* kept = earlier_.games.Find(game);
    return kept != nullptr && kept->reason() != Reason::kInterrupted;
  }

  int64_t FinishedInShard() const {
    int64_t count = 0;
    for (const KeptGame& game : earlier_.games.games()) {
      count += schedule_.Holds(game.game) && game.reason() != Reason::kInterrupted;
    }
    return count;
  }

  void Work() {
    while (!live_.Stopping()) {
      CheckStopFile();
      const int64_t game = schedule_.Next();
      if (game == 0) return;
      PlayedGame played;
      const GameSetup setup = SetupOf(game);
      // On ThreadLinks the game runs to its end in this thread.
      if (Error error = supervise::RunToEnd(PlayGame(setup, &live_, links_, &played)); !error.ok()) {
        Stop(error);
        return;
      }
      if (Error error = Keep(&played); !error.ok()) Stop(error);
    }
  }

  // One of the games at once on event loops: its loop, the links made
  // there, and the game in play.
  struct Slot {
    gtpcommand::EventLoop* loop = nullptr;
    supervise::LinkMaker links;
    GameSetup setup;
    PlayedGame played;
  };

  // The event-loop design: `games_at_once` slots spread over
  // min(games_at_once, cores, kMaxLoops) loops; each slot plays a game on
  // its loop, hands the finished game to the writer thread (Keep: the
  // record, the results line, the report), and the writer starts the
  // slot's next game on the loop. The engines' processes are started by
  // kSpawners spawner threads (a start blocks until the child has exec'd,
  // and no loop may wait for that). With the main thread, the writer, the
  // orphan helper and the signal thread, the match keeps within 14
  // threads however many games are at once. Returns false, having played
  // nothing, when the loops, the writer or the spawners cannot be
  // started.
  static constexpr int64_t kMaxLoops = 8;
  static constexpr int kSpawners = 2;
  bool PlayOnLoops(int64_t games_at_once) {
    const int64_t cores = std::max<int64_t>(1, std::thread::hardware_concurrency());
    const int count = static_cast<int>(std::min<int64_t>({games_at_once, cores, kMaxLoops}));
    std::unique_ptr<gtpcommand::LoopThreads> loops;
    if (!gtpcommand::LoopThreads::Start(count, &loops).ok()) return false;
    std::unique_ptr<supervise::WorkQueue> writer;
    if (!supervise::WorkQueue::Start(&writer).ok()) return false;
    // Made after the loops and gone before them: a spawn Posts to a loop.
    std::unique_ptr<supervise::WorkQueue> spawners;
    if (!supervise::WorkQueue::Start(&spawners, kSpawners).ok()) return false;
    writer_ = writer.get();
    std::vector<std::unique_ptr<Slot>> slots;
    for (int64_t i = 0; i < games_at_once; ++i) {
      auto slot = std::make_unique<Slot>();
      slot->loop = loops->loop(static_cast<int>(i % count));
      slot->links = supervise::LoopLinks(slot->loop, spawners.get());
      slots.push_back(std::move(slot));
    }
    {
      std::lock_guard<std::mutex> lock(slots_mu_);
      slots_active_ = games_at_once;
    }
    for (const std::unique_ptr<Slot>& slot : slots) {
      Slot* s = slot.get();
      if (!s->loop->Post([this, s] { StartNext(s); })) SlotDone();
    }
    {
      std::unique_lock<std::mutex> lock(slots_mu_);
      slots_cv_.wait(lock, [this] { return slots_active_ == 0; });
    }
    // Every slot has ended: the writer and the spawners are idle, and no
    // game is on a loop.
    spawners.reset();
    writer.reset();
    writer_ = nullptr;
    loops.reset();
    return true;
  }

  // On the slot's loop: the slot's next game, as Work takes it.
  void StartNext(Slot* slot) {
    if (live_.Stopping()) {
      SlotDone();
      return;
    }
    CheckStopFile();
    const int64_t game = schedule_.Next();
    if (game == 0) {
      SlotDone();
      return;
    }
    slot->setup = SetupOf(game);
    slot->played = PlayedGame{};
    Start(PlayGame(slot->setup, &live_, slot->links, &slot->played), [this, slot](Error error) {
      // The game's frame goes once this returns; what it played is the
      // slot's until the writer has kept it.
      writer_->Push([this, slot, error] {
        if (!error.ok()) {
          Stop(error);
          SlotDone();
          return;
        }
        if (Error kept = Keep(&slot->played); !kept.ok()) Stop(kept);
        if (!slot->loop->Post([this, slot] { StartNext(slot); })) SlotDone();
      });
    });
  }

  void SlotDone() {
    std::lock_guard<std::mutex> lock(slots_mu_);
    if (--slots_active_ == 0) slots_cv_.notify_all();
  }

  GameSetup SetupOf(int64_t game) const {
    GameSetup setup;
    setup.game = game;
    PlannedGame planned;
    plan_.Locate(game, &planned);  // the schedule hands out planned games only
    const PlanEngine& black = plan_.engines()[static_cast<size_t>(planned.black - 1)];
    const PlanEngine& white = plan_.engines()[static_cast<size_t>(planned.white - 1)];
    setup.black_engine = black.number;
    setup.white_engine = white.number;
    setup.black = black.command;
    setup.white = white.command;
    setup.black_alias = black.name;
    setup.white_alias = white.name;
    setup.pairing = plan_.tournament() ? planned.pairing + 1 : 0;
    setup.referee = options_.referee;
    setup.black_kgs_time = kgs_time_.count(setup.black) > 0;
    setup.white_kgs_time = kgs_time_.count(setup.white) > 0;
    setup.rules = options_.game;
    setup.timing = options_.timing;
    setup.log_dir = options_.log_dir;
    if (!openings_.empty()) {
      // Each pairing plays the openings in the same order.
      const bool alternate = options_.alternate || plan_.tournament();
      setup.opening = &openings_[OpeningIndex(planned.index + 1, alternate, openings_.size())];
    }
    setup.application = kApplication;
    return setup;
  }

  // Writes the game's record, then its line, then tells the user.
  Error Keep(PlayedGame* played) {
    GameOutcome& outcome = played->outcome;
    outcome.moves_hash = MoveSequenceHash(played->record);
    Error kept;
    if (!options_.sgf_dir.empty()) {
      const std::string path = RecordPath(options_.sgf_dir, id_, outcome.game);
      kept = WriteRecordFile(path, stonerec::WriteSgf(played->record),
                             replaceable_.count(outcome.game) != 0);
      if (kept.ok()) outcome.record = path;
    }
    std::lock_guard<std::mutex> lock(mu_);
    // The test after this game goes into its line; a decided test starts
    // no further pair.
    GameList counted;
    counted.Add(outcome, "");
    const bool sample = outcome.reason != Reason::kInterrupted &&
                        Count(counted, counted.games().front(), &outcome.result);
    if (sprt_ && sample) {
      const SprtResult test = tally_.Sprt(*sprt_);
      outcome.sprt_state = std::string(SprtStateText(test.state));
      outcome.sprt_llr = test.llr;
      if (test.state != SprtState::kContinue) schedule_.Close();
    }
    const std::string line = FormatGameLine(outcome);
    const std::string_view bare = std::string_view(line).substr(0, line.size() - 1);
    if (kept.ok() && results_ != nullptr) kept = results_->Append(line);
    if (!kept.ok()) return kept;
    // The table is made of the games as their lines hold them (times in
    // whole milliseconds, texts made valid UTF-8), so that a table printed
    // now and one printed later from the file agree to the digit.
    GameOutcome as_written;
    if (ParseGameLine(bare, &as_written)) outcome = std::move(as_written);
    progress_.GameDone(outcome);
    played_.Add(outcome, bare);
    WriteReportNow(false);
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
  const std::string id_;  // the match's identity: records are named with it
  const ResultsContent earlier_;
  const MatchPlan plan_;
  // The games whose records this run may replace (CheckRecords); set before
  // the games start.
  std::set<int64_t> replaceable_;
  supervise::LiveEngines live_;
  const supervise::LinkMaker links_ = supervise::ThreadLinks();  // the thread-per-game design's
  // The event-loop design's writer while games run, and the slots in play.
  supervise::WorkQueue* writer_ = nullptr;
  std::mutex slots_mu_;
  std::condition_variable slots_cv_;
  int64_t slots_active_ = 0;  // guarded by slots_mu_
  // The engines (by command line) that take kgs-time_settings: written by
  // the check before the first game, read by the games after it.
  std::set<std::string> kgs_time_;
  std::mutex mu_;
  GameList played_;  // guarded by mu_ while games run
  Schedule schedule_;
  Progress progress_;  // guarded by mu_
  Error failure_;      // guarded by mu_
  static constexpr int64_t kSetupRefusalsToStop = 3;
  int64_t refused_in_a_row_ = 0;  // guarded by mu_: games ended so, in the order kept
  // The statistics as games end, for the test and the report; guarded by
  // mu_ while games run.
  PairingTally tally_;
  std::optional<SprtSettings> sprt_;  // the test this run decides by; none in a shard
  RatingAnchor anchor_;               // set before the games start
  // The report's state, guarded by mu_: engine labels by number, the last
  // games, when the page was last written.
  std::vector<std::string> report_names_;
  std::deque<ReportGame> report_games_;
  bool report_written_ = false;
  std::chrono::steady_clock::time_point report_time_;
};

// The table of the games of several results files: one per match.
struct MatchTable {
  std::string id;
  SettingsInfo settings;  // of its file with the largest game count
  std::vector<KeptGame> games;
  std::string settings_line;  // that file's last settings line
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

  std::vector<stonerec::GameRecord> openings;
  if (!options.openings.empty()) {
    // A large directory takes a while: a stop ends the reading, and the
    // match, which has not started, prints no table.
    const auto stop = [&signals] { return signals->Received() != 0; };
    if (Error loaded = LoadOpenings(options.openings, options.game, &openings, stop);
        !loaded.ok()) {
      return Fail(loaded);
    }
    if (const int sig = signals->Received(); sig != 0) return supervise::StoppedStatus(sig);
  }
  if (!options.sgf_dir.empty()) {
    if (Error made = MakeRecordDir(options.sgf_dir); !made.ok()) return Fail(made);
  }
  if (!options.log_dir.empty()) {
    if (Error made = MakeLogDir(options.log_dir); !made.ok()) return Fail(made);
  }
  std::unique_ptr<ResultsFile> results;
  ResultsContent earlier;
  if (!options.results.empty()) {
    if (Error opened = ResultsFile::Open(options.results, MatchSettings(options), options.games,
                                         stopping, &results, &earlier);
        !opened.ok()) {
      if (stopping()) return supervise::StoppedStatus(signals->Received());
      return Fail(opened, opened.Is(ErrorCode::kRefused) ? 2 : 1);
    }
  }

  Run run(options, std::move(openings), std::move(results), std::move(earlier));
  if (Error checked = run.CheckRecords(); !checked.ok()) {
    return Fail(checked, checked.Is(ErrorCode::kRefused) ? 2 : 1);
  }
  if (stopping()) return supervise::StoppedStatus(signals->Received());
  run_for_signals.store(&run);
  // A signal taken before the store above found no run: stop this one now.
  if (stopping()) run.live().StopAll();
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

  const GameList games = run.Games();
  run.WriteReportNow(true);
  Say(1, SummaryTable(games) + StandingsText(run.Statistics(games)));
  if (!run.failure().ok()) Fail(run.failure());
  // A stop by signal says so in the status, also after a failure.
  if (sig != 0) return supervise::StoppedStatus(sig);
  return run.failure().ok() ? 0 : 1;
}

int RunSummary(const MatchOptions& options) {
  const std::vector<std::string>& paths = options.summary;
  if (paths.size() > std::numeric_limits<uint16_t>::max()) {
    return Fail(Error::Failure("-summary takes at most 65535 files"), 2);
  }
  // Every file's games in one list, each file's match by its identity.
  GameList all;
  std::vector<MatchTable> tables;
  std::vector<size_t> table_of_file(paths.size(), 0);
  for (size_t i = 0; i < paths.size(); ++i) {
    ResultsContent content;
    if (Error read = ReadResultsFile(paths[i], static_cast<uint16_t>(i), nullptr, &content);
        !read.ok()) {
      return Fail(read, read.Is(ErrorCode::kRefused) ? 2 : 1);
    }
    if (content.empty) continue;  // a match that never started
    SettingsInfo last;
    ReadSettingsLine(content.last_settings, &last);
    size_t t = 0;
    while (t < tables.size() && tables[t].id != content.first.id) ++t;
    if (t == tables.size()) tables.push_back({content.first.id, last, {}, content.last_settings});
    if (last.games > tables[t].settings.games) {
      tables[t].settings = last;
      tables[t].settings_line = content.last_settings;
    }
    table_of_file[i] = t;
    all.Append(content.games);
  }

  // Each game of a match once: the same line in two files is one game (a
  // file given twice, shards that overlap); two different lines are two
  // accounts of one game, and the summary cannot choose.
  std::vector<KeptGame>& games = all.games();
  std::stable_sort(games.begin(), games.end(), [&](const KeptGame& a, const KeptGame& b) {
    const size_t ta = table_of_file[a.file], tb = table_of_file[b.file];
    return ta != tb ? ta < tb : a.game < b.game;
  });
  for (size_t i = 0; i < games.size();) {
    const KeptGame& first = games[i];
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
  std::vector<TournamentSummary> stats(tables.size());
  for (size_t t = 0; t < tables.size(); ++t) {
    const MatchShape shape = ShapeOfSettingsLine(tables[t].settings_line);
    if (Error summed = SummariseGames(all, tables[t].games, shape.paired,
                                      shape.sprt ? &*shape.sprt : nullptr, options.anchor,
                                      &stats[t]);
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
    Say(1, StatisticsJson(stats.empty() ? TournamentSummary{} : stats[0]) + "\n");
    return 0;
  }
  if (tables.size() <= 1) {
    Say(1, SummaryTable(all, tables.empty() ? std::span<const KeptGame>() : tables[0].games) +
               (stats.empty() ? std::string() : StandingsText(stats[0])));
    return 0;
  }
  // Matches of different settings are never added up: one table each.
  std::string out;
  for (size_t t = 0; t < tables.size(); ++t) {
    const MatchTable& table = tables[t];
    if (!out.empty()) out += "\n";
    out += "match " + table.id + ": " + textutil::ShownText(table.settings.described, 0) + "\n";
    out += SummaryTable(all, table.games) + StandingsText(stats[t]);
  }
  Say(1, out);
  return 0;
}

}  // namespace botwire::match
