// The board under any sequence of moves, set-up stones and checks, on any
// size (valid or not) and with either rule for suicide and superko.
//
// After every step: Check gave Play's verdict; a refused move changed
// nothing; a played stone stands unless it was an allowed suicide; while no
// set-up stone has been placed, every group on the board has a liberty
// (found by a plain flood fill) and each colour's stones on the board plus
// its captured stones are the stones it played; the area count never
// exceeds the board.
//
// Input (fuzz/input.h): a byte for the size (minus 2, so that sizes 2 to 25
// and a few outside come up), a byte of rules, then steps of three bytes:
// what to do and the colour, then x and y as signed bytes (-1, -1 is a
// pass).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/input.h"
#include "stonerec/board.h"

namespace {

using stonerec::Board;
using stonerec::MoveError;

// Whether every group on the board has an empty point beside it.
bool EveryGroupBreathes(const Board& board) {
  const int64_t n = board.size();
  std::vector<int> seen(static_cast<size_t>(n * n), 0);
  std::vector<std::pair<int64_t, int64_t>> stack;
  for (int64_t y = 0; y < n; ++y) {
    for (int64_t x = 0; x < n; ++x) {
      const int colour = board.At(x, y);
      if (colour == 0 || seen[static_cast<size_t>(y * n + x)]) continue;
      bool liberty = false;
      stack.assign(1, {x, y});
      seen[static_cast<size_t>(y * n + x)] = 1;
      while (!stack.empty()) {
        const auto [sx, sy] = stack.back();
        stack.pop_back();
        const int64_t d[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
        for (const auto& step : d) {
          const int64_t nx = sx + step[0], ny = sy + step[1];
          if (nx < 0 || ny < 0 || nx >= n || ny >= n) continue;
          const int c = board.At(nx, ny);
          if (c == 0) liberty = true;
          if (c != colour || seen[static_cast<size_t>(ny * n + nx)]) continue;
          seen[static_cast<size_t>(ny * n + nx)] = 1;
          stack.push_back({nx, ny});
        }
      }
      if (!liberty) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const int64_t board_size = int64_t{in.Byte() % 30} - 2;
  const uint8_t rule_bits = in.Byte();
  const stonerec::BoardRules rules{.suicide_allowed = (rule_bits & 1) != 0,
                                   .positional_superko = (rule_bits & 2) != 0};
  Board board(board_size, rules);
  bool set_up = false;
  int64_t played[2] = {0, 0};  // Black's and White's stones played
  while (!in.Rest().empty()) {
    const uint8_t what = in.Byte();
    const int colour = (what & 4) != 0 ? -1 : (what & 8) != 0 ? 1 : (what & 16) != 0 ? 0 : 2;
    const int64_t x = static_cast<int8_t>(in.Byte());
    const int64_t y = static_cast<int8_t>(in.Byte());
    if ((what & 3) == 3) {
      if (board.Place(colour, x, y)) set_up = true;
      continue;
    }
    const auto before_black = board.Stones(1), before_white = board.Stones(-1);
    const int64_t passes = board.ConsecutivePasses();
    const MoveError checked = board.Check(colour, x, y);
    const MoveError verdict = board.Play(colour, x, y);
    FUZZ_CHECK(checked == verdict);
    if (verdict != MoveError::kOk) {
      FUZZ_CHECK(board.Stones(1) == before_black && board.Stones(-1) == before_white);
      FUZZ_CHECK(board.ConsecutivePasses() == passes);
      continue;
    }
    if (x == -1 && y == -1) {
      FUZZ_CHECK(board.ConsecutivePasses() == passes + 1 || passes == INT64_MAX);
      continue;
    }
    FUZZ_CHECK(board.ConsecutivePasses() == 0);
    ++played[colour == 1 ? 0 : 1];
    FUZZ_CHECK(board.At(x, y) == colour || (board.At(x, y) == 0 && rules.suicide_allowed));
    if (!set_up) {
      FUZZ_CHECK(EveryGroupBreathes(board));
      FUZZ_CHECK(static_cast<int64_t>(board.Stones(1).size()) + board.Captured(1) == played[0]);
      FUZZ_CHECK(static_cast<int64_t>(board.Stones(-1).size()) + board.Captured(-1) == played[1]);
    }
  }
  const Board::Area area = board.Count();
  FUZZ_CHECK(area.black >= 0 && area.white >= 0 &&
             area.black + area.white <= board.size() * board.size());
  return 0;
}
