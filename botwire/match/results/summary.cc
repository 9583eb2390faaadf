#include "botwire/match/results/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "textutil/shown_text.h"

namespace botwire::match::results {
namespace {

struct Tally {
  std::string label;
  int64_t games = 0, wins = 0, draws = 0, decided = 0, black_wins = 0, white_wins = 0;
  int64_t moves = 0, genmoves = 0, errors = 0;
  double move_seconds = 0, move_seconds_max = 0;
  double move_cpu_seconds = 0;  // CPU time in its genmoves, in all
};

// An engine's moves that took more than this many times their wall time
// in CPU time, and more than kCpuNoteLeast seconds of it in all, get a
// note: the engines did not get the same resources. (CPU time is counted
// in clock ticks, so a few quick moves can show a little more CPU than
// wall time without any thread.)
constexpr double kCpuNoteFactor = 1.1;
constexpr double kCpuNoteLeast = 0.1;

std::string Format(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

std::string Percent(double fraction) { return Format("%.1f%%", 100 * fraction); }

// Side 0 is Black, 1 White.
void AddSide(const GameList& list, const KeptGame& game, int side, Tally* t) {
  t->label = list.engine(game.engine[side]).label;
  ++t->games;
  t->moves += game.moves;
  t->genmoves += game.genmoves[side];
  const double wall = double{game.move_mean[side]} * game.genmoves[side];
  t->move_seconds += wall;
  t->move_cpu_seconds += wall * game.move_cpu_ratio[side] / 256;
  t->move_seconds_max = std::max(t->move_seconds_max, double{game.move_max[side]});
  const Verdict won = side == 0 ? Verdict::kBlack : Verdict::kWhite;
  const Verdict lost = side == 0 ? Verdict::kWhite : Verdict::kBlack;
  if (game.verdict == Verdict::kDraw) {
    ++t->draws;
    ++t->decided;
  } else if (game.verdict == won) {
    ++t->decided;
    ++t->wins;
    ++(side == 0 ? t->black_wins : t->white_wins);
  } else if (game.verdict == lost) {
    ++t->decided;
    if (game::IsEngineFault(game.reason())) ++t->errors;
  }
}

std::string WinRate(const Tally& t) {
  if (t.decided == 0) return "-";
  const double score = static_cast<double>(t.wins) + 0.5 * static_cast<double>(t.draws);
  const Interval interval = WilsonInterval(score, t.decided);
  return Percent(score / static_cast<double>(t.decided)) + " [" + Percent(interval.low) + ", " +
         Percent(interval.high) + "]";
}

// The note under the table for an engine whose moves took more CPU time
// than wall time; "" for one that did not.
std::string CpuNote(const Tally& t) {
  if (!(t.move_cpu_seconds > kCpuNoteFactor * t.move_seconds &&
        t.move_cpu_seconds > kCpuNoteLeast)) {
    return "";
  }
  return "note: " + t.label + " used more CPU than wall time in its moves" +
         Format(" (%.2f times)", t.move_cpu_seconds / t.move_seconds) +
         ": it ran threads or processes at once\n";
}

// Games with moves whose moves are those of an earlier game.
int64_t Repeated(std::span<const KeptGame> games) {
  std::vector<uint64_t> hashes;
  for (const KeptGame& game : games) {
    if (game.moves > 0 && game.moves_hash != 0) hashes.push_back(game.moves_hash);
  }
  std::sort(hashes.begin(), hashes.end());
  const size_t distinct = static_cast<size_t>(
      std::unique(hashes.begin(), hashes.end()) - hashes.begin());
  return static_cast<int64_t>(hashes.size() - distinct);
}

std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

Interval WilsonInterval(double successes, int64_t n) {
  constexpr double z = 1.959963984540054;  // the 97.5% point of the normal distribution
  const double trials = static_cast<double>(n);
  const double p = successes / trials;
  const double z2n = z * z / trials;
  const double centre = (p + z2n / 2) / (1 + z2n);
  const double half = z / (1 + z2n) * std::sqrt(p * (1 - p) / trials + z2n / (4 * trials));
  return {std::clamp(centre - half, 0.0, 1.0), std::clamp(centre + half, 0.0, 1.0)};
}

std::string SummaryTable(const GameList& list) { return SummaryTable(list, list.games()); }

std::string SummaryTable(const GameList& list, std::span<const KeptGame> kept) {
  std::map<std::pair<int64_t, std::string>, Tally> tallies;
  int64_t counts[5] = {0, 0, 0, 0, 0};  // by Verdict
  for (const KeptGame& game : kept) {
    for (int side = 0; side < 2; ++side) {
      const GameList::Engine& engine = list.engine(game.engine[side]);
      AddSide(list, game, side, &tallies[{engine.number, engine.command}]);
    }
    ++counts[static_cast<int>(game.verdict)];
  }

  const int64_t games = static_cast<int64_t>(kept.size());
  auto count = [&counts](Verdict v) { return std::to_string(counts[static_cast<int>(v)]); };
  std::string out = Count(games, " game: ", " games: ") + count(Verdict::kBlack) +
                    " won by Black, " + count(Verdict::kWhite) + " by White, " +
                    count(Verdict::kDraw) + " drawn, " + count(Verdict::kVoid) + " void, " +
                    count(Verdict::kUnknown) + " unknown\n";
  if (games == 0) return out;

  std::vector<std::vector<std::string>> rows = {{"engine", "games", "wins", "draws", "win rate",
                                                 "as Black", "as White", "length", "move mean",
                                                 "move cpu", "move max", "errors"}};
  for (const auto& [key, t] : tallies) {
    const double mean_move =
        t.genmoves > 0 ? t.move_seconds / static_cast<double>(t.genmoves) : 0;
    const double mean_cpu =
        t.genmoves > 0 ? t.move_cpu_seconds / static_cast<double>(t.genmoves) : 0;
    rows.push_back({t.label, std::to_string(t.games), std::to_string(t.wins),
                    std::to_string(t.draws), WinRate(t), std::to_string(t.black_wins),
                    std::to_string(t.white_wins),
                    Format("%.1f", static_cast<double>(t.moves) / static_cast<double>(t.games)),
                    Format("%.3fs", mean_move), Format("%.3fs", mean_cpu),
                    Format("%.3fs", t.move_seconds_max),
                    std::to_string(t.errors)});
  }
  out += textutil::Columns(rows);
  for (const auto& [key, t] : tallies) out += CpuNote(t);
  out += Count(Repeated(kept), " game", " games") + " repeated an earlier game move for move\n";
  return out;
}

std::string SummaryTable(const std::vector<game::GameOutcome>& games) {
  GameList list;
  for (const game::GameOutcome& game : games) list.Add(game, "");
  return SummaryTable(list);
}

}  // namespace botwire::match::results
