#include "engines/demo/board.h"

#include <algorithm>
#include <vector>

namespace engines::demo {

// stride_ is computed from size_, which works because size_ is declared first. All cells start as
// border, and then the playing area is opened.
Board::Board(int size)
    : size_(std::clamp(size, kMinSize, kMaxSize)), stride_(size_ + 2) {
  color_.fill(kBorder);
  for (int row = 0; row < size_; ++row) {
    for (int col = 0; col < size_; ++col) {
      int p = PointAt(col, row);
      color_[p] = kEmpty;
      AddEmpty(p);
    }
  }
}

Color Board::At(int point) const {
  // Turns away kPass and other indices outside the grid before the array is read.
  if (point < 0 || point >= stride_ * stride_) return kBorder;
  return color_[point];
}

// libs * lib_sum_sq is never below lib_sum squared, and is equal only if all counted points are
// the same. Point 5 counted twice gives 2 * 50 = 10 * 10, so atari; points 5 and 6 give 2 * 61 =
// 122 against 121, so not. The libs > 0 test is needed because a chain without liberties would
// give 0 == 0.
bool Board::InAtari(int head) const {
  const Chain& c = chain_[head];
  return c.libs > 0 && c.libs * c.lib_sum_sq == c.lib_sum * c.lib_sum;
}

bool Board::IsLegal(Color color, int point) const {
  if (point == kPass) return true;
  if (At(point) != kEmpty) return false;
  if (point == ko_point_ && color == ko_color_) return false;
  int nb[4];
  Neighbours(point, nb);
  for (int n : nb) {
    Color c = color_[n];
    if (c == kEmpty) return true;
    if (c == kBorder) continue;
    // A friendly chain keeps a liberty besides this point unless it is in
    // atari; an enemy chain in atari here is captured.
    if ((c == color) != InAtari(head_[n])) return true;
  }
  return false;
}

bool Board::Play(Color color, int point) {
  if ((color != kBlack && color != kWhite) || !IsLegal(color, point)) {
    return false;
  }
  // Cleared only after IsLegal has read the ko, and by a pass as well. PlaceStone may then set a
  // new one.
  ko_point_ = kPass;
  ko_color_ = kEmpty;
  if (point != kPass) PlaceStone(color, point);
  return true;
}

void Board::PlaceStone(Color color, int point) {
  color_[point] = color;
  head_[point] = static_cast<int16_t>(point);
  next_[point] = static_cast<int16_t>(point);
  chain_[point] = Chain{1, 0, 0, 0};
  RemoveEmpty(point);

  int nb[4];
  Neighbours(point, nb);
  // A chain that touches the point on several sides counted it once per side, so it must lose it
  // once per side too.
  for (int n : nb) {
    Color c = color_[n];
    if (c == kEmpty) {
      AddLib(point, n);
    } else if (c != kBorder) {
      RemoveLib(head_[n], point);
    }
  }
  for (int n : nb) {
    // Two neighbours may already belong to one chain. Merging a chain with itself would double its
    // counts.
    if (color_[n] == color && head_[n] != head_[point]) Merge(head_[point], head_[n]);
  }
  int captured = 0;
  int captured_at = kPass;
  Color enemy = Opponent(color);
  for (int n : nb) {
    // Points captured in an earlier round are empty by now, so a chain touching the stone on two
    // sides is not taken twice.
    if (color_[n] == enemy && chain_[head_[n]].libs == 0) {
      captured += Capture(head_[n]);
      captured_at = n;
    }
  }
  // Retaking at once would repeat the position: one stone taken by a lone
  // stone that now has that point as its only liberty.
  const Chain& mine = chain_[head_[point]];
  // A chain of one stone is its own head, so `point` can be passed to InAtari. This has to follow
  // the captures, which give the stone its liberty.
  if (captured == 1 && mine.stones == 1 && InAtari(point)) {
    ko_point_ = captured_at;
    ko_color_ = enemy;
  }
}

void Board::AddLib(int head, int point) {
  Chain& c = chain_[head];
  c.libs += 1;
  c.lib_sum += point;
  c.lib_sum_sq += static_cast<int64_t>(point) * point;
}

void Board::RemoveLib(int head, int point) {
  Chain& c = chain_[head];
  c.libs -= 1;
  c.lib_sum -= point;
  c.lib_sum_sq -= static_cast<int64_t>(point) * point;
}

void Board::Merge(int head_a, int head_b) {
  // Relabel the smaller chain.
  if (chain_[head_a].stones < chain_[head_b].stones) std::swap(head_a, head_b);
  int p = head_b;
  do {
    head_[p] = static_cast<int16_t>(head_a);
    p = next_[p];
  } while (p != head_b);
  // Swapping one link of each ring makes a single ring: a→x…→a and b→y…→b become a→y…→b→x…→a. This
  // holds only for two separate rings.
  std::swap(next_[head_a], next_[head_b]);  // splice the two rings
  Chain& a = chain_[head_a];
  const Chain& b = chain_[head_b];
  a.stones += b.stones;
  a.libs += b.libs;
  a.lib_sum += b.lib_sum;
  a.lib_sum_sq += b.lib_sum_sq;
}

int Board::Capture(int head) {
  int stones = 0;
  int p = head;
  // Emptying a point leaves next_ alone, so the ring can be walked again below.
  do {
    color_[p] = kEmpty;
    AddEmpty(p);
    ++stones;
    p = next_[p];
  } while (p != head);
  // Every captured point is empty now, so only the surrounding chains gain.
  p = head;
  do {
    int nb[4];
    Neighbours(p, nb);
    for (int n : nb) {
      if (color_[n] == kBlack || color_[n] == kWhite) AddLib(head_[n], p);
    }
    p = next_[p];
  } while (p != head);
  return stones;
}

void Board::AddEmpty(int point) {
  empty_index_[point] = static_cast<int16_t>(num_empty_);
  empty_[num_empty_++] = static_cast<int16_t>(point);
}

// Fills the gap with the last entry, which makes removal constant time but changes the order:
// taking 10 from {10, 11, 12} leaves {12, 11}. `point` must be in the list.
void Board::RemoveEmpty(int point) {
  int i = empty_index_[point];
  int last = empty_[--num_empty_];
  empty_[i] = static_cast<int16_t>(last);
  empty_index_[last] = static_cast<int16_t>(i);
}

bool Board::IsEye(Color color, int point) const {
  if (At(point) != kEmpty) return false;
  int nb[4];
  Neighbours(point, nb);
  bool edge = false;
  for (int n : nb) {
    if (color_[n] == kBorder) {
      edge = true;
    } else if (color_[n] != color) {
      return false;
    }
  }
  int diagonals[4] = {point - stride_ - 1, point - stride_ + 1,
                      point + stride_ - 1, point + stride_ + 1};
  int enemies = 0;
  for (int d : diagonals) {
    if (color_[d] == Opponent(color)) ++enemies;
  }
  return enemies < (edge ? 1 : 2);
}

int Board::AtariLiberty(int point) const {
  const Color c = At(point);
  if (c != kBlack && c != kWhite) return kPass;
  const int head = head_[point];
  if (!InAtari(head)) return kPass;
  return static_cast<int>(chain_[head].lib_sum / chain_[head].libs);
}

bool Board::SelfAtari(Color color, int point, int min_stones) const {
  if (At(point) != kEmpty) return false;
  int nb[4];
  Neighbours(point, nb);
  int libs[2];
  int count = 0;  // distinct liberties after the move, up to two
  auto add = [&](int q) {
    if (q == point || count == 2 || (count == 1 && libs[0] == q)) return;
    libs[count++] = q;
  };
  int heads[4];
  int num_heads = 0;
  int stones = 1;
  for (int n : nb) {
    const Color c = color_[n];
    if (c == kEmpty) add(n);
    if (c == Opponent(color) && InAtari(head_[n])) return false;  // captures
    if (c == color && std::find(heads, heads + num_heads, head_[n]) == heads + num_heads) {
      heads[num_heads++] = head_[n];
      stones += chain_[head_[n]].stones;
    }
  }
  if (count == 2 || stones < min_stones) return false;
  for (int i = 0; i < num_heads; ++i) {
    int p = heads[i];
    do {
      int around[4];
      Neighbours(p, around);
      for (int n : around) {
        if (color_[n] == kEmpty) add(n);
      }
      if (count == 2) return false;
      p = next_[p];
    } while (p != heads[i]);
  }
  return true;
}

// Unlike the counts in the chain record, this counts an empty point shared by several stones once,
// with `seen` as the filter.
int Board::Liberties(int point) const {
  Color c = At(point);
  if (c != kBlack && c != kWhite) return 0;
  std::array<bool, kMaxPoints> seen{};
  int count = 0;
  int head = head_[point];
  int p = head;
  do {
    int nb[4];
    Neighbours(p, nb);
    for (int n : nb) {
      if (color_[n] == kEmpty && !seen[n]) {
        seen[n] = true;
        ++count;
      }
    }
    p = next_[p];
  } while (p != head);
  return count;
}

int Board::AreaScore() const {
  int score = 0;
  std::array<bool, kMaxPoints> seen{};
  std::vector<int> stack;
  for (int row = 0; row < size_; ++row) {
    for (int col = 0; col < size_; ++col) {
      int p = PointAt(col, row);
      if (color_[p] == kBlack) {
        ++score;
      } else if (color_[p] == kWhite) {
        --score;
      } else if (!seen[p]) {
        // Flood the empty region and note which colours border it.
        int region = 0;
        bool black = false;
        bool white = false;
        stack.assign(1, p);
        seen[p] = true;
        while (!stack.empty()) {
          int q = stack.back();
          stack.pop_back();
          ++region;
          int nb[4];
          Neighbours(q, nb);
          for (int n : nb) {
            if (color_[n] == kEmpty && !seen[n]) {
              seen[n] = true;
              stack.push_back(n);
            }
            black |= color_[n] == kBlack;
            white |= color_[n] == kWhite;
          }
        }
        // A region touching both colours, or neither as on an empty board, adds nothing.
        if (black && !white) score += region;
        if (white && !black) score -= region;
      }
    }
  }
  return score;
}

}  // namespace engines::demo
