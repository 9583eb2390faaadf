#include "botwire/match/results/kept_games.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "botwire/match/results/fnv.h"

namespace botwire::match::results {
namespace {

uint32_t Saturated(int64_t count) {
  if (count < 0) return 0;
  return count > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(count);
}

// Seconds as a float; what is no time (negative, NaN) is 0.
float Seconds(double seconds) {
  if (!(seconds > 0)) return 0;
  return seconds > std::numeric_limits<float>::max() ? std::numeric_limits<float>::max()
                                                      : static_cast<float>(seconds);
}

// The CPU time of the side's moves over their wall time, in 256ths.
uint16_t CpuRatio(const game::EngineSide& side) {
  const double wall = side.move_seconds_mean * static_cast<double>(side.genmoves);
  if (!(side.move_cpu_seconds > 0) || !(wall > 0)) return 0;
  const double ratio = side.move_cpu_seconds / wall * 256;
  return ratio >= 65535 ? uint16_t{65535} : static_cast<uint16_t>(std::lround(ratio));
}

Verdict VerdictOf(const game::GameOutcome& o) {
  if (o.winner == 1) return Verdict::kBlack;
  if (o.winner == -1) return Verdict::kWhite;
  if (o.result == "0") return Verdict::kDraw;
  if (o.result == "Void") return Verdict::kVoid;
  return Verdict::kUnknown;
}

std::string EngineKey(int64_t number, std::string_view command, std::string_view label) {
  std::string key = std::to_string(number);
  key += '\0';
  key.append(command);
  key += '\0';
  key.append(label);
  return key;
}

}  // namespace

uint32_t GameList::EngineIndex(const Engine& engine) {
  if (engines_.size() >= kMostEngines) {
    const auto it = engine_index_.find(EngineKey(engine.number, engine.command, engine.label));
    return it != engine_index_.end() ? it->second : static_cast<uint32_t>(kMostEngines - 1);
  }
  const auto [it, added] = engine_index_.try_emplace(
      EngineKey(engine.number, engine.command, engine.label),
      static_cast<uint32_t>(engines_.size()));
  if (added) engines_.push_back(engine);
  return it->second;
}

uint32_t GameList::EngineIndex(const game::EngineSide& side) {
  return EngineIndex(Engine{side.engine, side.command, game::EngineLabel(side)});
}

void GameList::Add(const game::GameOutcome& o, std::string_view line, uint16_t file) {
  KeptGame kept;
  kept.game = o.game;
  kept.line_hash = Fnv1a(line);
  kept.moves_hash = o.moves_hash;
  const game::EngineSide* sides[2] = {&o.black, &o.white};
  for (int i = 0; i < 2; ++i) {
    kept.engine[i] = static_cast<uint16_t>(EngineIndex(*sides[i]));
    kept.move_cpu_ratio[i] = CpuRatio(*sides[i]);
    kept.genmoves[i] = Saturated(sides[i]->genmoves);
    kept.move_mean[i] = Seconds(sides[i]->move_seconds_mean);
    kept.move_max[i] = Seconds(sides[i]->move_seconds_max);
  }
  kept.moves = Saturated(o.moves);
  kept.file = file;
  kept.reason_code = static_cast<uint8_t>(o.reason);
  kept.verdict = VerdictOf(o);
  games_.push_back(kept);
}

void GameList::Append(const GameList& other) {
  games_.reserve(games_.size() + other.games_.size());
  std::vector<uint32_t> index(other.engines_.size());
  for (size_t i = 0; i < other.engines_.size(); ++i) index[i] = EngineIndex(other.engines_[i]);
  for (KeptGame kept : other.games_) {
    for (uint16_t& engine : kept.engine) engine = static_cast<uint16_t>(index[engine]);
    games_.push_back(kept);
  }
}

void GameList::KeepLatest() {
  std::stable_sort(games_.begin(), games_.end(),
                   [](const KeptGame& a, const KeptGame& b) { return a.game < b.game; });
  // Of each run of one game number, the last.
  size_t kept = 0;
  for (size_t i = 0; i < games_.size(); ++i) {
    if (i + 1 < games_.size() && games_[i + 1].game == games_[i].game) continue;
    games_[kept++] = games_[i];
  }
  games_.resize(kept);
  games_.shrink_to_fit();
}

const KeptGame* GameList::Find(int64_t game) const {
  const auto it = std::lower_bound(games_.begin(), games_.end(), game,
                                   [](const KeptGame& a, int64_t g) { return a.game < g; });
  return it != games_.end() && it->game == game ? &*it : nullptr;
}

size_t GameList::BytesHeld() const {
  size_t bytes = sizeof *this + games_.capacity() * sizeof(KeptGame) +
                 engines_.capacity() * sizeof(Engine);
  for (const Engine& engine : engines_) {
    bytes += engine.command.capacity() + engine.label.capacity();
  }
  // The index: a node per engine with its key, and the buckets.
  bytes += engine_index_.bucket_count() * sizeof(void*);
  for (const auto& [key, index] : engine_index_) {
    bytes += sizeof(std::pair<const std::string, uint32_t>) + 2 * sizeof(void*) + key.capacity();
  }
  return bytes;
}

}  // namespace botwire::match::results
