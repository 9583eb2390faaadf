#include "botwire/match/run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

#include "botwire/match/game/game_log.h"
#include "botwire/match/game/openings.h"
#include "botwire/match/preflight.h"
#include "botwire/match/results/records.h"
#include "botwire/match/results/results.h"
#include "base/fdio.h"
#include "textutil/shown_text.h"
#include "textutil/time_text.h"

namespace botwire::match {
namespace {

// How a game the report lists from an earlier run came out: its line's
// result is not kept, its winner is.
std::string VerdictText(results::Verdict verdict) {
  switch (verdict) {
    case results::Verdict::kBlack:
      return "B+";
    case results::Verdict::kWhite:
      return "W+";
    case results::Verdict::kDraw:
      return "0";
    case results::Verdict::kVoid:
      return "Void";
    default:
      return "?";
  }
}

// A run reserves room for the games it plays up to this many, so that its
// list of games does not grow by doubling (and hold up to twice the room).
constexpr int64_t kReservedGames = 1 << 20;

}  // namespace

Run::Run(const MatchOptions& options, std::vector<stonerec::GameRecord> openings,
         std::unique_ptr<results::ResultsFile> results, results::ResultsContent earlier)
    : options_(options),
      openings_(std::move(openings)),
      results_(std::move(results)),
      id_(results_ != nullptr ? results_->id() : results::MatchIdentity(MatchSettings(options))),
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
  // interrupted is played again and counts then. They are counted in game
  // order, not in the order they ended: whether the test decided is what
  // the file says.
  MutexLock lock(&mu_);
  tally_.SetDeciding(false);
  for (const results::KeptGame& game : earlier_.games.games()) {
    if (game.reason() != game::Reason::kInterrupted) Count(earlier_.games, game);
  }
  tally_.SetDeciding(true);
  if (sprt_) {
    const stats::SprtResult test = tally_.Sprt(*sprt_);
    if (earlier_.decision) {
      tally_.Decide(stats::DecisionOfRecord(*earlier_.decision, plan_.paired()));
    } else if (test.state != stats::SprtState::kContinue) {
      // A file that recorded no decision (an earlier release's) but whose
      // games decide: as of its last finished game.
      tally_.Decide(stats::DecisionAt(test, LastFinished(), plan_.paired()));
    }
    // A decided match plays nothing more.
    decided_before_ = tally_.decision().has_value();
    if (decided_before_) schedule_.Close();
  }
  if (!options.anchor.empty() && plan_.tournament()) {
    std::vector<std::string> names;
    for (const PlanEngine& e : plan_.engines()) names.push_back(e.name);
    // The parser checked it against the same names.
    (void)stats::ParseAnchor(options.anchor, names, &anchor_);
  }
}

Error Run::CheckRecords() {
  if (options_.sgf_dir.empty() || access(options_.sgf_dir.c_str(), F_OK) != 0) return Error();
  return results::CheckRecordDir(
      options_.sgf_dir, id_,
      [this](int64_t game) { return schedule_.Holds(game) && !Finished(game); },
      earlier_.unfinished_records, &replaceable_);
}

bool Run::HasGamesToPlay() const {
  return !decided_before_ && FinishedInShard() < schedule_.Total();
}

Error Run::CheckFirst() {
  if (!HasGamesToPlay()) return Error();
  if (!plan_.tournament()) return CheckEngines(options_, SessionOptions{}, &live_, &time_forms_);
  // A tournament's engines are checked two at a time, each at least once
  // (an odd one out with the first), as Black and White of one game.
  const std::vector<PlanEngine>& engines = plan_.engines();
  for (size_t i = 0; i < engines.size(); i += 2) {
    MatchOptions two = options_;
    two.engines.clear();
    const PlanEngine& black = engines[i];
    const PlanEngine& white = engines[i + 1 < engines.size() ? i + 1 : 0];
    two.black = black.command;
    two.white = white.command;
    // Each with its own settings, as engine 1 and 2 of the pair.
    two.own = {{"1", "", PlayerSetupOf(options_, black.name)},
               {"2", "", PlayerSetupOf(options_, white.name)}};
    if (Error checked =
            CheckEngines(two, SessionOptions{}, &live_, &time_forms_, {black, white});
        !checked.ok()) {
      return checked;
    }
    if (live_.Stopping()) break;
  }
  return Error();
}

int64_t Run::Next() {
  if (live_.Stopping() || decided_before_) return 0;
  CheckStopFile();
  return schedule_.Next();
}

game::GameSetup Run::SetupOf(int64_t game) const {
  game::GameSetup setup;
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
  // Per-engine options name a tournament's engines by NAME, the two of a
  // match by number.
  setup.black_own = PlayerSetupOf(options_, plan_.tournament() ? black.name
                                                               : std::to_string(black.number));
  setup.white_own = PlayerSetupOf(options_, plan_.tournament() ? white.name
                                                               : std::to_string(white.number));
  setup.pairing = plan_.tournament() ? planned.pairing + 1 : 0;
  setup.referee = options_.referee;
  if (auto form = time_forms_.find(setup.black); form != time_forms_.end()) {
    setup.black_time_form = form->second;
  }
  if (auto form = time_forms_.find(setup.white); form != time_forms_.end()) {
    setup.white_time_form = form->second;
  }
  setup.rules = options_.game;
  setup.timing = options_.timing;
  setup.log_dir = options_.log_dir;
  setup.log_run = game::LogRunName(id_);
  if (!openings_.empty()) {
    // Each pairing plays the openings in the same order.
    const bool alternate = options_.alternate || plan_.tournament();
    setup.opening = &openings_[game::OpeningIndex(planned.index + 1, alternate, openings_.size())];
  }
  setup.application = kApplication;
  return setup;
}

Error Run::Keep(game::PlayedGame* played) {
  game::GameOutcome& outcome = played->outcome;
  outcome.moves_hash = results::MoveSequenceHash(played->record);
  Error kept;
  if (!options_.sgf_dir.empty()) {
    const std::string path = results::RecordPath(options_.sgf_dir, id_, outcome.game);
    kept = results::WriteRecordFile(path, stonerec::WriteSgf(played->record),
                           replaceable_.count(outcome.game) != 0);
    if (kept.ok()) outcome.record = path;
  }
  MutexLock lock(&mu_);
  // The test after this game goes into its line; a decided test starts
  // no further pair.
  results::GameList counted;
  counted.Add(outcome, "");
  const bool sample = outcome.reason != game::Reason::kInterrupted &&
                      Count(counted, counted.games().front(), &outcome.result);
  if (sprt_ && sample) {
    // Once decided, the state stays the decision's; the LLR goes on over
    // every game counted. The line of the game that decided says so first.
    const stats::SprtResult test = tally_.Sprt(*sprt_);
    const std::optional<stats::SprtDecision>& decision = tally_.decision();
    outcome.sprt_state =
        std::string(stats::SprtStateText(decision ? decision->state : test.state));
    outcome.sprt_llr = test.llr;
    if (decision) schedule_.Close();
  }
  const std::string line = results::FormatGameLine(outcome);
  const std::string_view bare = std::string_view(line).substr(0, line.size() - 1);
  if (kept.ok() && results_ != nullptr) kept = results_->Append(line);
  if (!kept.ok()) return kept;
  // The table is made of the games as their lines hold them (times in
  // whole milliseconds, texts made valid UTF-8), so that a table printed
  // now and one printed later from the file agree to the digit.
  game::GameOutcome as_written;
  if (results::ParseGameLine(bare, &as_written)) outcome = std::move(as_written);
  progress_.GameDone(outcome);
  played_.Add(outcome, bare);
  WriteReportNow(false);
  // A set-up that engines keep refusing would make every game Void: a
  // few in a row end the match.
  if (outcome.reason != game::Reason::kInterrupted) {
    refused_in_a_row_ = game::IsSetupRefusal(outcome.reason) ? refused_in_a_row_ + 1 : 0;
  }
  if (refused_in_a_row_ >= kSetupRefusalsToStop) {
    kept = Error::Failure(std::to_string(refused_in_a_row_) +
                          " games in a row ended with a refused set-up; the last: " +
                          outcome.detail);
  }
  return kept;
}

void Run::Stop(const Error& error) {
  {
    MutexLock lock(&mu_);
    if (failure_.ok()) failure_ = error;
  }
  live_.StopAll();
}

void Run::GamesOver() {
  MutexLock lock(&mu_);
  progress_.Finish();
}

Error Run::failure() const {
  MutexLock lock(&mu_);
  return failure_;
}

Error Run::report_failure() const {
  MutexLock lock(&mu_);
  return report_failure_;
}

void Run::WriteFinalReport() {
  MutexLock lock(&mu_);
  WriteReportNow(true);
}

results::GameList Run::Games() const {
  MutexLock lock(&mu_);
  results::GameList games = earlier_.games;
  games.Append(played_);
  games.KeepLatest();
  return games;
}

stats::TournamentSummary Run::Statistics(const results::GameList& games) const {
  stats::TournamentSummary summary;
  stats::MatchShape shape;
  shape.paired = plan_.paired();
  if (!options_.sprt_text.empty()) shape.sprt = options_.sprt;
  shape.sharded = options_.shard_count > 1;
  // The test's decision is the one this run kept as the games ended.
  std::optional<stats::SprtDecision> decision;
  {
    MutexLock lock(&mu_);
    decision = tally_.decision();
  }
  // An anchor that names no engine of a two-engine match (the parser
  // knows their names only in a tournament) leaves the first at 0.
  if (!stats::SummariseGames(games, games.games(), shape, decision, options_.anchor, &summary)
           .ok()) {
    (void)stats::SummariseGames(games, games.games(), shape, decision, "", &summary);
  }
  return summary;
}

void Run::WriteReportNow(bool finished) {
  if (options_.report.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  if (!finished && report_written_ && now - report_time_ < std::chrono::seconds(5)) return;
  report_written_ = true;
  report_time_ = now;
  report::ReportInput input;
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
  // A page that cannot be written is no reason to stop the games; the
  // user hears of it at once, and again at the end.
  Error written = report::WriteReport(options_.report, report::ReportHtml(input));
  if (written.ok()) return;
  written = Error::Failure(written.code(), "report: " + written.text());
  if (report_failure_.ok()) {
    botwire::WriteAll(2, "botwire-match: " + textutil::TerminalText(written.text()) + "\n");
  }
  report_failure_ = written;
}

int64_t Run::LastFinished() const {
  int64_t last = 0;
  for (const results::KeptGame& game : earlier_.games.games()) {
    if (game.reason() != game::Reason::kInterrupted) last = std::max(last, game.game);
  }
  return last;
}

bool Run::Count(const results::GameList& list, const results::KeptGame& game,
                const std::string* result) {
  const results::GameList::Engine& black = list.engine(game.engine[0]);
  const results::GameList::Engine& white = list.engine(game.engine[1]);
  NoteName(black);
  NoteName(white);
  const bool sample = tally_.Add(game.game, black.number, white.number, game.verdict);
  if (!options_.report.empty()) {
    report::ReportGame shown;
    shown.game = game.game;
    shown.black = black.label;
    shown.white = white.label;
    shown.result = result != nullptr ? *result : VerdictText(game.verdict);
    shown.reason = std::string(game::ReasonText(game.reason()));
    shown.moves = game.moves;
    const uint32_t genmoves = game.genmoves[0] + game.genmoves[1];
    shown.seconds_per_move = genmoves == 0 ? 0
                                           : (game.move_mean[0] * game.genmoves[0] +
                                              game.move_mean[1] * game.genmoves[1]) /
                                                 genmoves;
    if (!options_.sgf_dir.empty())
      shown.record = results::RecordPath(options_.sgf_dir, id_, game.game);
    report_games_.push_back(std::move(shown));
    if (report_games_.size() > report::kReportGames) report_games_.pop_front();
  }
  return sample;
}

void Run::NoteName(const results::GameList::Engine& engine) {
  if (engine.number < 1 || engine.number > game::kMaxMatchEngines) return;
  const size_t i = static_cast<size_t>(engine.number - 1);
  if (report_names_.size() <= i) report_names_.resize(i + 1);
  if (report_names_[i].empty()) report_names_[i] = engine.label;
}

void Run::CheckStopFile() {
  if (!options_.stop_file.empty() && access(options_.stop_file.c_str(), F_OK) == 0) {
    schedule_.Close();
  }
}

bool Run::Finished(int64_t game) const {
  const results::KeptGame* kept = earlier_.games.Find(game);
  return kept != nullptr && kept->reason() != game::Reason::kInterrupted;
}

int64_t Run::FinishedInShard() const {
  int64_t count = 0;
  for (const results::KeptGame& game : earlier_.games.games()) {
    count += schedule_.Holds(game.game) && game.reason() != game::Reason::kInterrupted;
  }
  return count;
}

}  // namespace botwire::match
