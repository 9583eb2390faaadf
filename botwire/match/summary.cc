#include "botwire/match/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "textutil/utf8.h"

namespace botwire::match {
namespace {

// An engine's moves that took more than this many times their wall time
// in CPU time, and more than kCpuNoteLeast seconds of it in all, get a
// note: the engines did not get the same resources. (CPU time is counted
// in clock ticks, so a few quick moves can show a little more CPU than
// wall time without any thread.)
constexpr double kCpuNoteFactor = 1.1;
constexpr double kCpuNoteLeast = 0.1;

// Running totals of one engine over both colours. Void and unknown games raise games but not
// decided, which is the denominator of the win rate. moves adds up whole games and gives the mean
// length, while genmoves counts this engine's own and divides the times.
struct Tally {
  std::string label;
  int64_t games = 0, wins = 0, draws = 0, decided = 0, black_wins = 0, white_wins = 0;
  int64_t moves = 0, genmoves = 0, errors = 0;
  double move_seconds = 0, move_seconds_max = 0;
  double move_cpu_seconds = 0;  // CPU time in its genmoves, in all
};

std::string Format(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// Characters, not bytes, so that names in UTF-8 line up.
size_t Width(const std::string& text) {
  size_t count = 0;
  textutil::ForEachRune(text, [&count](textutil::Rune, size_t) { ++count; });
  return count;
}

void AddSide(const GameOutcome& game, const EngineSide& side, int64_t colour, Tally* t) {
  t->label = EngineLabel(side);
  ++t->games;
  t->moves += game.moves;
  t->genmoves += side.genmoves;
  t->move_seconds += side.move_seconds_mean * static_cast<double>(side.genmoves);
  t->move_seconds_max = std::max(t->move_seconds_max, side.move_seconds_max);
  t->move_cpu_seconds += side.move_cpu_seconds;
  if (game.result == "0") {
    ++t->draws;
    ++t->decided;
  } else if (game.winner != 0) {
    ++t->decided;
    if (game.winner == colour) {
      ++t->wins;
      ++(colour == 1 ? t->black_wins : t->white_wins);
    } else if (IsEngineFault(game.reason)) {
      ++t->errors;
    }
  }
}

// The note under the table for an engine whose moves took more CPU time
// than wall time; "" for one that did not.
std::string CpuNote(const Tally& t) {
  if (!(t.move_cpu_seconds > kCpuNoteFactor * t.move_seconds &&
        t.move_cpu_seconds > kCpuNoteLeast)) {
    return "";
  }
  std::string note = "note: " + t.label + " used more CPU than wall time in its moves";
  if (t.move_seconds > 0) note += Format(" (%.2f times)", t.move_cpu_seconds / t.move_seconds);
  return note + ": it ran threads or processes at once\n";
}

}  // namespace

std::string EngineLabel(const EngineSide& side) {
  return std::to_string(side.engine) + " " + EngineName(side);
}

std::string SummaryTable(const std::vector<GameOutcome>& games) {
  std::map<std::pair<int64_t, std::string>, Tally> tallies;
  int64_t black = 0, white = 0, drawn = 0, void_games = 0, unknown = 0;
  for (const GameOutcome& game : games) {
    AddSide(game, game.black, 1, &tallies[{game.black.engine, game.black.command}]);
    AddSide(game, game.white, -1, &tallies[{game.white.engine, game.white.command}]);
    if (game.winner == 1) {
      ++black;
    } else if (game.winner == -1) {
      ++white;
    } else if (game.result == "0") {
      ++drawn;
    } else if (game.result == "Void") {
      ++void_games;
    } else {
      ++unknown;
    }
  }

  std::string out = std::to_string(games.size()) + (games.size() == 1 ? " game: " : " games: ") +
                    std::to_string(black) + " won by Black, " + std::to_string(white) +
                    " by White, " + std::to_string(drawn) + " drawn, " +
                    std::to_string(void_games) + " void, " + std::to_string(unknown) +
                    " unknown\n";
  if (games.empty()) return out;

  std::vector<std::vector<std::string>> rows = {{"engine", "games", "wins", "draws", "win rate",
                                                 "as Black", "as White", "length", "move mean",
                                                 "move cpu", "move max", "errors"}};
  for (const auto& [key, t] : tallies) {
    std::string rate = "-";
    if (t.decided > 0) {
      const double n = static_cast<double>(t.decided);
      const double p = (static_cast<double>(t.wins) + 0.5 * static_cast<double>(t.draws)) / n;
      const double standard_error = std::sqrt(p * (1 - p) / n);
      rate = Format("%.1f%%", 100 * p) + " ± " + Format("%.1f%%", 100 * standard_error);
    }
    const double mean_move =
        t.genmoves > 0 ? t.move_seconds / static_cast<double>(t.genmoves) : 0;
    const double mean_cpu =
        t.genmoves > 0 ? t.move_cpu_seconds / static_cast<double>(t.genmoves) : 0;
    rows.push_back({t.label, std::to_string(t.games), std::to_string(t.wins),
                    std::to_string(t.draws), rate, std::to_string(t.black_wins),
                    std::to_string(t.white_wins),
                    Format("%.1f", static_cast<double>(t.moves) / static_cast<double>(t.games)),
                    Format("%.3fs", mean_move), Format("%.3fs", mean_cpu),
                    Format("%.3fs", t.move_seconds_max),
                    std::to_string(t.errors)});
  }
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line.append(widths[i] - Width(row[i]) + 2, ' ');
    }
    out += line + "\n";
  }
  for (const auto& [key, t] : tallies) out += CpuNote(t);
  return out;
}

}  // namespace botwire::match
