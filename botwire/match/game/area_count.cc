#include "botwire/match/game/area_count.h"

namespace botwire::match::game {

AreaCount CountArea(const stonerec::Board& board, const std::vector<Point>& dead,
                    const GameRules& rules, int64_t handicap) {
  const int64_t n = board.size();
  std::vector<int> cells(static_cast<size_t>(n * n));
  auto at = [&](int64_t x, int64_t y) -> int& { return cells[static_cast<size_t>(y * n + x)]; };
  for (int64_t y = 0; y < n; ++y) {
    for (int64_t x = 0; x < n; ++x) at(x, y) = board.At(x, y);
  }
  for (const Point& p : dead) {
    if (p.x >= 0 && p.x < n && p.y >= 0 && p.y < n) at(p.x, p.y) = 0;
  }

  AreaCount count;
  // Each empty region once: its points, and which colours it borders.
  std::vector<int> owner(cells.size(), 0);
  std::vector<bool> seen(cells.size(), false);
  std::vector<int64_t> stack, region;
  for (int64_t start = 0; start < n * n; ++start) {
    if (cells[static_cast<size_t>(start)] != 0) {
      (cells[static_cast<size_t>(start)] == 1 ? count.black : count.white) += 1;
      continue;
    }
    if (seen[static_cast<size_t>(start)]) continue;
    bool black = false, white = false;
    region.clear();
    stack = {start};
    seen[static_cast<size_t>(start)] = true;
    while (!stack.empty()) {
      const int64_t i = stack.back();
      stack.pop_back();
      region.push_back(i);
      const int64_t x = i % n, y = i / n;
      const int64_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& [nx, ny] : next) {
        if (nx < 0 || nx >= n || ny < 0 || ny >= n) continue;
        const int64_t j = ny * n + nx;
        const int colour = cells[static_cast<size_t>(j)];
        if (colour == 1) black = true;
        if (colour == -1) white = true;
        if (colour != 0 || seen[static_cast<size_t>(j)]) continue;
        seen[static_cast<size_t>(j)] = true;
        stack.push_back(j);
      }
    }
    if (black == white) continue;  // neutral, or an empty board
    const int colour = black ? 1 : -1;
    (colour == 1 ? count.black : count.white) += static_cast<int64_t>(region.size());
    for (int64_t i : region) owner[static_cast<size_t>(i)] = colour;
  }
  for (int64_t i = 0; i < n * n; ++i) {
    if (owner[static_cast<size_t>(i)] != 0) {
      count.territory.push_back({owner[static_cast<size_t>(i)], i % n, i / n});
    }
  }

  const double compensation =
      rules.rules == RuleSet::kChinese ? static_cast<double>(handicap) : 0.0;
  const double margin =
      static_cast<double>(count.black - count.white) - rules.komi - compensation;
  if (margin != 0) count.score = margin > 0 ? Score{1, margin} : Score{-1, -margin};
  return count;
}

std::vector<Point> StonesStanding(const stonerec::Board& board,
                                  const std::vector<Point>& listed) {
  std::vector<Point> standing;
  for (const Point& p : listed) {
    if (board.At(p.x, p.y) != 0) standing.push_back(p);
  }
  return standing;
}

}  // namespace botwire::match::game
