#include "botwire/match/stats/tally.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

namespace botwire::match::stats {
namespace {

using Json = nlohmann::json;

// a's half points in a game of `verdict` where a played Black or not; -1
// when the game has no result.
int HalfPoints(results::Verdict verdict, bool a_black) {
  switch (verdict) {
    case results::Verdict::kBlack:
      return a_black ? 2 : 0;
    case results::Verdict::kWhite:
      return a_black ? 0 : 2;
    case results::Verdict::kDraw:
      return 1;
    default:
      return -1;
  }
}

}  // namespace

MatchShape ShapeOfSettingsLine(std::string_view line) {
  MatchShape shape;
  const Json parsed = Json::parse(line, nullptr, false);
  if (!parsed.is_object()) return shape;
  const auto match = parsed.find("match");
  if (match == parsed.end() || !match->is_object()) return shape;
  const auto text = [&](const char* key) {
    const auto it = match->find(key);
    return it != match->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto alternate = match->find("alternate");
  const bool alternates = (alternate != match->end() && alternate->is_boolean() &&
                           alternate->get<bool>()) ||
                          match->contains("engine");
  shape.paired = alternates && !text("openings").empty();
  // "I/N": a shard of N.
  if (const std::string shard = text("shard"); !shard.empty()) {
    const size_t slash = shard.find('/');
    int64_t count = 0;
    if (slash != std::string::npos) {
      std::from_chars(shard.data() + slash + 1, shard.data() + shard.size(), count);
    }
    shape.sharded = count > 1;
  }
  if (const std::string sprt = text("sprt"); !sprt.empty()) {
    SprtSettings settings;
    if (ParseSprt(sprt, &settings).ok()) shape.sprt = settings;
  }
  return shape;
}

bool PairingTally::Add(int64_t game, int64_t black, int64_t white, results::Verdict verdict) {
  if (black < 1 || white < 1 || black == white || game < 1 || black > game::kMaxMatchEngines ||
      white > game::kMaxMatchEngines) {
    return false;
  }
  const int64_t a = black < white ? black : white;
  const int64_t b = black < white ? white : black;
  if (b > max_engine_) max_engine_ = b;
  Pairing& pairing = pairings_[{a, b}];
  PairingRecord& record = pairing.record;
  record.a = static_cast<size_t>(a - 1);
  record.b = static_cast<size_t>(b - 1);
  record.paired = paired_;
  const int half = HalfPoints(verdict, a == black);
  if (half >= 0) {
    record.games.Add(half);
    const GameCounts& c = record.games;
    pairing.scores.Add(static_cast<double>(c.games()),
                       (static_cast<double>(c.wins) + 0.5 * static_cast<double>(c.draws)) /
                           static_cast<double>(c.games()));
  }
  const bool tested = a == 1 && b == 2;
  bool sample = false;
  if (!paired_) {
    sample = tested && half >= 0;
  } else {
    const int64_t pair = (game - 1) / 2;
    const auto [it, first] = pending_.try_emplace(pair, half);
    if (!first) {
      const int other = it->second;
      pending_.erase(it);
      if (other >= 0 && half >= 0) {
        record.pairs.Add(other, half);
        sample = tested;
      }
    }
  }
  if (sample && tracked_) {
    const SprtResult result = Sprt(*tracked_);
    llr_chart_.Add(static_cast<double>(result.samples), result.llr);
    if (deciding_ && !decision_ && result.state != SprtState::kContinue) {
      decision_ = DecisionAt(result, game, paired_);
    }
  }
  return sample;
}

SprtDecision DecisionOfRecord(const results::RecordedDecision& recorded, bool paired) {
  SprtResult result;
  result.state = recorded.state == "H1" ? SprtState::kH1 : SprtState::kH0;
  result.llr = recorded.llr;
  return DecisionAt(result, recorded.game, paired);
}

void PairingTally::Decide(const SprtDecision& decision) {
  if (!decision_) decision_ = decision;
}

SprtDecision DecisionAt(const SprtResult& result, int64_t game, bool paired) {
  SprtDecision decision;
  decision.state = result.state;
  decision.llr = result.llr;
  decision.pairs = paired;
  decision.at = paired ? (game - 1) / 2 + 1 : game;
  return decision;
}

std::vector<PairingRecord> PairingTally::Records() const {
  std::vector<PairingRecord> records;
  for (const auto& [key, pairing] : pairings_) records.push_back(pairing.record);
  return records;
}

std::vector<ChartSeries> PairingTally::ScoreCharts() const {
  std::vector<ChartSeries> charts;
  for (const auto& [key, pairing] : pairings_) charts.push_back(pairing.scores);
  return charts;
}

SprtResult PairingTally::Sprt(const SprtSettings& settings) const {
  const auto it = pairings_.find({1, 2});
  if (it == pairings_.end()) {
    return paired_ ? SprtOfPairs(settings, PairCounts{}) : SprtOfGames(settings, GameCounts{});
  }
  const PairingRecord& record = it->second.record;
  return paired_ ? SprtOfPairs(settings, record.pairs) : SprtOfGames(settings, record.games);
}

TournamentSummary PairingTally::Summarise(std::vector<std::string> names, RatingAnchor anchor,
                                   const SprtSettings* sprt) const {
  const size_t k = std::max(names.size(), static_cast<size_t>(max_engine_));
  for (size_t i = names.size(); i < k; ++i) names.push_back("engine " + std::to_string(i + 1));
  std::vector<PairingRecord> records = Records();
  // The test is on the first pairing SummariseTournament sees: the match's
  // own, engines 1 and 2, which sorts first.
  TournamentSummary summary = SummariseTournament(std::move(names), records, anchor, sprt);
  if (sprt != nullptr && !summary.sprt) summary.sprt = SprtSummary{*sprt, Sprt(*sprt), {}};
  if (summary.sprt && decision_) {
    summary.sprt->decision = decision_;
    summary.sprt->result.state = decision_->state;
  }
  return summary;
}

botwire::Error SummariseGames(const results::GameList& list,
                              std::span<const results::KeptGame> games, const MatchShape& shape,
                              const std::optional<SprtDecision>& recorded,
                              std::string_view anchor, TournamentSummary* summary) {
  PairingTally tally(shape.paired);
  const SprtSettings* sprt = shape.sprt ? &*shape.sprt : nullptr;
  if (sprt != nullptr) tally.TrackSprt(*sprt);
  if (recorded) tally.Decide(*recorded);
  // Only shards, which never ran the test, find its decision here, and
  // only where no game before is missing: a later file may fill a gap,
  // and the pairs after it would then have come later.
  const bool replay = shape.sharded && !recorded;
  tally.SetDeciding(replay);
  int64_t next = 1;
  std::vector<std::string> labels, names;
  for (const results::KeptGame& game : games) {
    const results::GameList::Engine& black = list.engine(game.engine[0]);
    const results::GameList::Engine& white = list.engine(game.engine[1]);
    for (const results::GameList::Engine* engine : {&black, &white}) {
      // Numbers come from files: a hostile one must not make a vast table.
      if (engine->number < 1 || engine->number > game::kMaxMatchEngines) continue;
      const size_t i = static_cast<size_t>(engine->number - 1);
      if (labels.size() <= i) labels.resize(i + 1), names.resize(i + 1);
      if (labels[i].empty()) {
        labels[i] = engine->label;
        const size_t space = engine->label.find(' ');
        names[i] = space == std::string::npos ? engine->label : engine->label.substr(space + 1);
      }
    }
    if (replay && (game.game != next || game.reason() == game::Reason::kInterrupted)) {
      tally.SetDeciding(false);
    }
    next = game.game + 1;
    if (black.number > game::kMaxMatchEngines || white.number > game::kMaxMatchEngines) continue;
    tally.Add(game.game, black.number, white.number, game.verdict);
  }
  RatingAnchor fixed;
  if (!anchor.empty()) {
    if (botwire::Error parsed = ParseAnchor(anchor, names, &fixed); !parsed.ok()) return parsed;
  }
  *summary = tally.Summarise(std::move(labels), fixed, sprt);
  // Shards whose prefix has not crossed a bound have not decided, whatever
  // the LLR over all their games.
  if (replay && summary->sprt && !summary->sprt->decision) {
    summary->sprt->result.state = SprtState::kContinue;
  }
  return botwire::Error();
}

}  // namespace botwire::match::stats
