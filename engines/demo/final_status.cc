#include "engines/demo/final_status.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <vector>

#include "engines/demo/rng.h"

namespace engines::demo {
namespace {

// Who owns `point` at the end of a playout: the colour of its stone, or of
// every stone beside it when it is empty; kEmpty when nobody does.
Color Owner(const Board& board, int point, int stride) {
  const Color here = board.At(point);
  if (here != kEmpty) return here;
  Color owner = kEmpty;
  for (int n : {point - stride, point + stride, point - 1, point + 1}) {
    const Color c = board.At(n);
    if (c == kBorder) continue;
    if (c == kEmpty || (owner != kEmpty && c != owner)) return kEmpty;
    owner = c;
  }
  return owner;
}

// The strings of `board`, found by flood fill in point order, without
// their shares and statuses.
std::vector<JudgedString> FindStrings(const Board& board, int stride) {
  std::vector<JudgedString> strings;
  std::array<bool, kMaxPoints> seen{};
  std::array<bool, kMaxPoints> liberty{};
  std::vector<int> stack;
  for (int row = 0; row < board.size(); ++row) {
    for (int col = 0; col < board.size(); ++col) {
      const int start = board.PointAt(col, row);
      const Color color = board.At(start);
      if (color == kEmpty || seen[start]) continue;
      JudgedString s;
      s.color = color;
      seen[start] = true;
      stack.assign(1, start);
      while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        s.stones.push_back(p);
        for (int n : {p - stride, p + stride, p - 1, p + 1}) {
          const Color c = board.At(n);
          if (c == color && !seen[n]) {
            seen[n] = true;
            stack.push_back(n);
          } else if (c == kEmpty && !liberty[n]) {
            liberty[n] = true;
            s.liberties.push_back(n);
          }
        }
      }
      for (int p : s.liberties) liberty[p] = false;
      std::sort(s.stones.begin(), s.stones.end());
      std::sort(s.liberties.begin(), s.liberties.end());
      strings.push_back(std::move(s));
    }
  }
  return strings;
}

// Random play fills the last liberties of big strings that any player
// would keep, and so loses live groups; a string of up to this many stones
// may still be put in atari, as a sacrifice that spoils an eye does.
constexpr int kSacrificeStones = 3;

// Per point, the colour whose area the first round found it in, or kEmpty.
using Areas = std::array<Color, kMaxPoints>;

// A move for `color` after the moves `before` and `last`: capture a string
// of the opponent's in atari on or beside either of them; else a uniformly
// chosen legal move that is not in the opponent's `area`, fills no eye of
// `color` and is no self-atari of more than kSacrificeStones stones; kPass
// when there is none.
int StatusMove(const Board& board, Color color, int last, int before, const Areas& area,
               int stride, Rng& rng) {
  for (int m : {last, before}) {
    if (m == kPass) continue;
    for (int n : {m, m - stride, m + stride, m - 1, m + 1}) {
      if (board.At(n) != Opponent(color)) continue;
      const int liberty = board.AtariLiberty(n);
      if (liberty != kPass && board.IsLegal(color, liberty)) return liberty;
    }
  }
  const int n = board.EmptyCount();
  if (n == 0) return kPass;
  const int start = static_cast<int>(rng.Below(static_cast<uint32_t>(n)));
  for (int i = 0; i < n; ++i) {
    const int j = start + i;
    const int p = board.EmptyPoint(j < n ? j : j - n);
    if (area[p] != Opponent(color) && !board.IsEye(color, p) && board.IsLegal(color, p) &&
        !board.SelfAtari(color, p, kSacrificeStones + 1)) {
      return p;
    }
  }
  return kPass;
}

// Plays `board` out from `to_move` to two passes in a row (or a limit, as
// Playout has), with StatusMove for both sides.
void StatusPlayout(Board& board, Color to_move, const Areas& area, int stride, Rng& rng) {
  const int limit = 3 * board.size() * board.size();
  int last = kPass, before = kPass;
  for (int played = 0, passes = 0; passes < 2 && played < limit; ++played) {
    const int p = StatusMove(board, to_move, last, before, area, stride, rng);
    board.Play(to_move, p);
    passes = p == kPass ? passes + 1 : 0;
    before = last;
    last = p;
    to_move = Opponent(to_move);
  }
}

// Per point of the board, how many of a round of playouts ended with it
// Black's, with it White's, and with it empty and owned by neither.
struct Tally {
  std::array<int, kMaxPoints> black{}, white{}, neutral{};
};

Tally PlayRound(const Board& board, const Areas& area, int stride, Rng& rng) {
  Tally tally;
  for (int i = 0; i < kStatusPlayouts; ++i) {
    Board game = board;
    StatusPlayout(game, i % 2 == 0 ? kBlack : kWhite, area, stride, rng);
    for (int row = 0; row < board.size(); ++row) {
      for (int col = 0; col < board.size(); ++col) {
        const int p = board.PointAt(col, row);
        const Color owner = Owner(game, p, stride);
        tally.black[p] += owner == kBlack;
        tally.white[p] += owner == kWhite;
        tally.neutral[p] += owner == kEmpty;
      }
    }
  }
  return tally;
}

}  // namespace

std::vector<JudgedString> JudgeStrings(const Board& board, uint64_t seed) {
  const int stride = board.size() + 2;
  std::vector<JudgedString> strings = FindStrings(board, stride);
  if (strings.empty()) return strings;

  Rng rng(seed);
  Areas area{};
  const Tally first = PlayRound(board, area, stride, rng);
  for (int i = 0; i < board.EmptyCount(); ++i) {
    const int p = board.EmptyPoint(i);
    area[p] = first.black[p] > kStatusPlayouts * kAreaShare   ? kBlack
              : first.white[p] > kStatusPlayouts * kAreaShare ? kWhite
                                                              : kEmpty;
  }
  const Tally tally = PlayRound(board, area, stride, rng);
  const auto& black = tally.black;
  const auto& white = tally.white;
  const auto& neutral = tally.neutral;

  for (JudgedString& s : strings) {
    int other = 0;
    for (int p : s.stones) other += s.color == kBlack ? white[p] : black[p];
    s.other_share = static_cast<double>(other) / (static_cast<double>(kStatusPlayouts) *
                                                  static_cast<double>(s.stones.size()));
    if (s.other_share > kDeadShare) s.status = StoneStatus::kDead;
  }
  // A liberty neither side can fill without losing its string stays empty
  // to the end of the playouts; a live string beside one, touching a live
  // string of the other colour there, is in seki.
  for (JudgedString& s : strings) {
    if (s.status == StoneStatus::kDead) continue;
    for (const JudgedString& t : strings) {
      if (t.color == s.color || t.status == StoneStatus::kDead) continue;
      std::vector<int> shared;
      std::set_intersection(s.liberties.begin(), s.liberties.end(), t.liberties.begin(),
                            t.liberties.end(), std::back_inserter(shared));
      for (int p : shared) {
        if (neutral[p] > kStatusPlayouts * kSekiShare) s.status = StoneStatus::kSeki;
      }
    }
  }
  return strings;
}

}  // namespace engines::demo
