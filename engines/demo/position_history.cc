#include "engines/demo/position_history.h"

#include <array>

#include "engines/demo/rng.h"

namespace engines::demo {
namespace {

// One random key per colour and grid index, the same in every run.
struct Keys {
  std::array<uint64_t, kMaxPoints> black;
  std::array<uint64_t, kMaxPoints> white;
};

const Keys& ZobristKeys() {
  static const Keys keys = [] {
    Keys k;
    Rng rng(0x5eed'2b0a'4d00'c0deULL);
    for (uint64_t& key : k.black) key = rng.Next();
    for (uint64_t& key : k.white) key = rng.Next();
    return k;
  }();
  return keys;
}

uint64_t Key(Color color, int point) {
  return color == kBlack ? ZobristKeys().black[point] : ZobristKeys().white[point];
}

// One step per point of the board.
uint64_t Hash(const Board& board) {
  uint64_t hash = 0;
  for (int row = 0; row < board.size(); ++row) {
    for (int col = 0; col < board.size(); ++col) {
      const int p = board.PointAt(col, row);
      const Color c = board.At(p);
      if (c == kBlack || c == kWhite) hash ^= Key(c, p);
    }
  }
  return hash;
}

}  // namespace

PositionHistory::PositionHistory(const Board& board) { Reset(board); }

void PositionHistory::Reset(const Board& board) {
  seen_.clear();
  Add(board);
}

void PositionHistory::Add(const Board& board) {
  last_ = Hash(board);
  seen_.insert(last_);
}

bool PositionHistory::Repeats(const Board& board, Color color, int point) const {
  if (point == kPass || !board.IsLegal(color, point)) return false;
  const int col = board.ColOf(point);
  const int row = board.RowOf(point);
  const int neighbours[4][2] = {{col - 1, row}, {col + 1, row}, {col, row - 1}, {col, row + 1}};
  for (const auto& [c, r] : neighbours) {
    if (c < 0 || r < 0 || c >= board.size() || r >= board.size()) continue;
    const int n = board.PointAt(c, r);
    if (board.At(n) == Opponent(color) && board.AtariLiberty(n) == point) {
      // A capture: which stones go is the board's business.
      Board after = board;
      after.Play(color, point);
      return seen_.contains(Hash(after));
    }
  }
  return seen_.contains(last_ ^ Key(color, point));
}

}  // namespace engines::demo
