#include "stonerec/board.h"

#include <algorithm>
#include <array>

namespace stonerec {
namespace {

constexpr int8_t kBorder = 3;
constexpr int kMaxStride = kMaxBoardSize + 2;
constexpr int kMaxPadded = kMaxStride * kMaxStride;

// Zobrist keys per padded index and colour, from a fixed seed so that a
// board's hashes are the same in every run.
constexpr std::array<uint64_t, 2 * kMaxPadded> makeKeys() {
  std::array<uint64_t, 2 * kMaxPadded> keys{};
  uint64_t state = 0x9e3779b97f4a7c15u;
  for (auto& key : keys) {
    // splitmix64
    state += 0x9e3779b97f4a7c15u;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    key = z ^ (z >> 31);
  }
  return keys;
}
constexpr std::array<uint64_t, 2 * kMaxPadded> kKeys = makeKeys();

uint64_t key(int p, int colour) { return kKeys[2 * p + (colour > 0 ? 0 : 1)]; }

bool validSize(int64_t size) { return size >= kMinBoardSize && size <= kMaxBoardSize; }

}  // namespace

std::string_view MoveErrorText(MoveError e) {
  switch (e) {
    case MoveError::kOk: return "ok";
    case MoveError::kOffBoard: return "off the board";
    case MoveError::kOccupied: return "occupied point";
    case MoveError::kSuicide: return "suicide";
    case MoveError::kKo: return "ko";
    case MoveError::kSuperko: return "superko";
  }
  return "unknown";
}

Board::Board(int64_t size, BoardRules rules) : rules_(rules) {
  if (!validSize(size)) return;
  n_ = size;
  stride_ = static_cast<int>(size) + 2;
  const size_t padded = static_cast<size_t>(stride_) * stride_;
  cells_.assign(padded, kBorder);
  for (int y = 0; y < n_; ++y) {
    for (int x = 0; x < n_; ++x) cells_[(y + 1) * stride_ + x + 1] = 0;
  }
  head_.assign(padded, 0);
  next_.assign(padded, 0);
  libs_.assign(padded, 0);
  count_.assign(padded, 0);
  mark_.assign(padded, 0);
}

int Board::index(int64_t x, int64_t y) const {
  if (x < 0 || y < 0 || x >= n_ || y >= n_) return -1;
  return static_cast<int>((y + 1) * stride_ + x + 1);
}

int Board::At(int64_t x, int64_t y) const {
  const int p = index(x, y);
  return p < 0 ? 0 : cells_[p];
}

int64_t Board::Captured(int colour) const {
  if (colour == 1) return captured_black_;
  if (colour == -1) return captured_white_;
  return 0;
}

int Board::nextMark() {
  if (++mark_gen_ == 0) {
    std::fill(mark_.begin(), mark_.end(), 0);
    mark_gen_ = 1;
  }
  return static_cast<int>(mark_gen_);
}

Board::Outcome Board::evaluate(int colour, int p) const {
  Outcome o;
  const int d[4] = {-stride_, -1, 1, stride_};
  bool liberty = false;
  int own[4];
  int own_count = 0;
  for (int q : d) {
    const int r = p + q;
    const int c = cells_[r];
    if (c == 0) {
      liberty = true;
    } else if (c == colour) {
      const int h = head_[r];
      if (libs_[h] > 1) liberty = true;
      if (std::find(own, own + own_count, h) == own + own_count) own[own_count++] = h;
    } else if (c == -colour) {
      const int h = head_[r];
      if (libs_[h] == 1 &&
          std::find(o.removed, o.removed + o.removed_count, h) == o.removed + o.removed_count) {
        o.removed[o.removed_count++] = h;
      }
    }
  }
  uint64_t hash = hash_;
  if (o.removed_count == 0 && !liberty) {
    if (!rules_.suicide_allowed) {
      o.error = MoveError::kSuicide;
      return o;
    }
    o.suicide = true;
    std::copy(own, own + own_count, o.removed);
    o.removed_count = own_count;
  } else {
    hash ^= key(p, colour);
  }
  if (p == ko_point_ && colour == ko_colour_) {
    o.error = MoveError::kKo;
    return o;
  }
  for (int i = 0; i < o.removed_count; ++i) {
    const int h = o.removed[i];
    const int c = cells_[h];
    int s = h;
    do {
      hash ^= key(s, c);
      s = next_[s];
    } while (s != h);
  }
  o.hash = hash;
  if (rules_.positional_superko && repeats(o, colour, p)) o.error = MoveError::kSuperko;
  return o;
}

// Whether the position after the move `o` describes is the current one or
// one in the history.
bool Board::repeats(const Outcome& o, int colour, int p) const {
  auto after = [&](int q) -> int {
    if (q == p) return o.suicide ? 0 : colour;
    const int c = cells_[q];
    if (c == 0) return 0;
    const int h = head_[q];
    for (int i = 0; i < o.removed_count; ++i) {
      if (o.removed[i] == h) return 0;
    }
    return c;
  };
  if (o.hash == hash_) {
    bool same = true;
    for (int y = 0; y < n_ && same; ++y) {
      for (int x = 0; x < n_; ++x) {
        const int q = (y + 1) * stride_ + x + 1;
        if (after(q) != cells_[q]) {
          same = false;
          break;
        }
      }
    }
    if (same) return true;
  }
  const auto [first, last] = by_hash_.equal_range(o.hash);
  const size_t points = static_cast<size_t>(n_ * n_);
  for (auto it = first; it != last; ++it) {
    const int8_t* old = history_.data() + points * it->second;
    bool same = true;
    for (int y = 0; y < n_ && same; ++y) {
      for (int x = 0; x < n_; ++x) {
        if (after((y + 1) * stride_ + x + 1) != old[y * n_ + x]) {
          same = false;
          break;
        }
      }
    }
    if (same) return true;
  }
  return false;
}

void Board::record() {
  if (recorded_ || !rules_.positional_superko) return;
  const size_t points = static_cast<size_t>(n_ * n_);
  const uint32_t entry = static_cast<uint32_t>(history_.size() / points);
  for (int y = 0; y < n_; ++y) {
    const int8_t* row = cells_.data() + (y + 1) * stride_ + 1;
    history_.insert(history_.end(), row, row + n_);
  }
  by_hash_.emplace(hash_, entry);
  recorded_ = true;
}

MoveError Board::Check(int colour, int64_t x, int64_t y) const {
  if (n_ == 0 || (colour != 1 && colour != -1)) return MoveError::kOffBoard;
  if (x == -1 && y == -1) return MoveError::kOk;
  const int p = index(x, y);
  if (p < 0) return MoveError::kOffBoard;
  if (cells_[p] != 0) return MoveError::kOccupied;
  return evaluate(colour, p).error;
}

MoveError Board::Play(int colour, int64_t x, int64_t y) {
  if (n_ == 0 || (colour != 1 && colour != -1)) return MoveError::kOffBoard;
  if (x == -1 && y == -1) {
    ko_point_ = -1;
    if (passes_ < INT64_MAX) ++passes_;
    return MoveError::kOk;
  }
  const int p = index(x, y);
  if (p < 0) return MoveError::kOffBoard;
  if (cells_[p] != 0) return MoveError::kOccupied;
  const Outcome o = evaluate(colour, p);
  if (o.error != MoveError::kOk) return o.error;

  record();  // the position before the move, if set-up left it unrecorded
  passes_ = 0;
  ko_point_ = -1;
  if (o.suicide) {
    // The stone never stays: it and the mover's groups around it go.
    for (int i = 0; i < o.removed_count; ++i) removeGroup(o.removed[i]);
    if (colour == 1) {
      ++captured_black_;
    } else {
      ++captured_white_;
    }
  } else {
    cells_[p] = static_cast<int8_t>(colour);
    head_[p] = p;
    next_[p] = p;
    count_[p] = 1;
    libs_[p] = 0;
    hash_ ^= key(p, colour);
    const int d[4] = {-stride_, -1, 1, stride_};
    // The opponent's groups lose the liberty p; those left without one are
    // the ones evaluate found.
    int seen[4];
    int seen_count = 0;
    for (int q : d) {
      const int r = p + q;
      if (cells_[r] != -colour) continue;
      const int h = head_[r];
      if (std::find(seen, seen + seen_count, h) != seen + seen_count) continue;
      seen[seen_count++] = h;
      --libs_[h];
    }
    int captured_point = -1;
    int captured_stones = 0;
    for (int i = 0; i < o.removed_count; ++i) {
      captured_point = o.removed[i];
      captured_stones += count_[o.removed[i]];
      removeGroup(o.removed[i]);
    }
    int group = p;
    for (int q : d) {
      const int r = p + q;
      if (cells_[r] != colour) continue;
      const int h = head_[r];
      if (h == group) continue;
      if (count_[h] > count_[group]) {
        mergeInto(h, group);
        group = h;
      } else {
        mergeInto(group, h);
      }
    }
    libs_[group] = countLiberties(group);
    if (captured_stones == 1 && count_[group] == 1 && libs_[group] == 1) {
      ko_point_ = captured_point;
      ko_colour_ = -colour;
    }
  }
  hash_ = o.hash;
  recorded_ = false;
  record();
  return MoveError::kOk;
}

// Takes the group off the board; each group beside one of its stones gains
// that point as a liberty.
void Board::removeGroup(int head) {
  const int c = cells_[head];
  const int d[4] = {-stride_, -1, 1, stride_};
  if (c == 1) {
    captured_black_ += count_[head];
  } else {
    captured_white_ += count_[head];
  }
  int s = head;
  do {
    cells_[s] = 0;
    hash_ ^= key(s, c);
    s = next_[s];
  } while (s != head);
  s = head;
  do {
    int seen[4];
    int seen_count = 0;
    for (int q : d) {
      const int r = s + q;
      const int rc = cells_[r];
      if (rc != 1 && rc != -1) continue;
      const int h = head_[r];
      if (std::find(seen, seen + seen_count, h) != seen + seen_count) continue;
      seen[seen_count++] = h;
      ++libs_[h];
    }
    s = next_[s];
  } while (s != head);
}

// Joins the group headed by `small` into the one headed by `big`.
void Board::mergeInto(int big, int small) {
  int s = small;
  do {
    head_[s] = big;
    s = next_[s];
  } while (s != small);
  std::swap(next_[big], next_[small]);
  count_[big] += count_[small];
}

int Board::countLiberties(int head) {
  const int d[4] = {-stride_, -1, 1, stride_};
  const uint32_t mark = static_cast<uint32_t>(nextMark());
  int libs = 0;
  int s = head;
  do {
    for (int q : d) {
      const int r = s + q;
      if (cells_[r] == 0 && mark_[r] != mark) {
        mark_[r] = mark;
        ++libs;
      }
    }
    s = next_[s];
  } while (s != head);
  return libs;
}

// Rebuilds every group and liberty count from the stones (after set-up).
void Board::rebuildGroups() {
  const int d[4] = {-stride_, -1, 1, stride_};
  const uint32_t mark = static_cast<uint32_t>(nextMark());
  std::vector<int> stack;
  for (int y = 0; y < n_; ++y) {
    for (int x = 0; x < n_; ++x) {
      const int p = (y + 1) * stride_ + x + 1;
      const int c = cells_[p];
      if (c == 0 || mark_[p] == mark) continue;
      // A new group headed by p: gather it by a flood fill.
      head_[p] = p;
      next_[p] = p;
      count_[p] = 1;
      mark_[p] = mark;
      stack.assign(1, p);
      while (!stack.empty()) {
        const int s = stack.back();
        stack.pop_back();
        for (int q : d) {
          const int r = s + q;
          if (cells_[r] != c || mark_[r] == mark) continue;
          mark_[r] = mark;
          head_[r] = p;
          next_[r] = next_[p];
          next_[p] = r;
          ++count_[p];
          stack.push_back(r);
        }
      }
    }
  }
  for (int y = 0; y < n_; ++y) {
    for (int x = 0; x < n_; ++x) {
      const int p = (y + 1) * stride_ + x + 1;
      if (cells_[p] != 0 && head_[p] == p) libs_[p] = countLiberties(p);
    }
  }
}

bool Board::Place(int colour, int64_t x, int64_t y) {
  const int p = index(x, y);
  if (p < 0 || colour < -1 || colour > 1) return false;
  const int old = cells_[p];
  if (old != 0) hash_ ^= key(p, old);
  if (colour != 0) hash_ ^= key(p, colour);
  cells_[p] = static_cast<int8_t>(colour);
  ko_point_ = -1;
  if (old != colour) recorded_ = false;
  rebuildGroups();
  return true;
}

int64_t Board::MaxFixedHandicap(int64_t size) {
  if (size < 7 || size > kMaxBoardSize) return 0;
  if (size == 7 || size % 2 == 0) return 4;
  return 9;
}

std::vector<std::pair<int64_t, int64_t>> Board::FixedHandicapPoints(int64_t size,
                                                                   int64_t stones) {
  if (stones < 2 || stones > MaxFixedHandicap(size)) return {};
  const int64_t low = size >= 13 ? 3 : 2;  // the fourth or the third line
  const int64_t high = size - 1 - low;
  const int64_t mid = (size - 1) / 2;
  // GTP's order: the corners D4 Q16 D16 Q4, the sides D10 Q10 K4 K16, and
  // the centre last when the count is odd (beyond 3, which is corners only).
  const std::pair<int64_t, int64_t> corners[] = {{low, high}, {high, low}, {low, low}, {high, high}};
  const std::pair<int64_t, int64_t> sides[] = {{low, mid}, {high, mid}, {mid, high}, {mid, low}};
  std::vector<std::pair<int64_t, int64_t>> points;
  if (stones <= 4) {
    points.assign(corners, corners + stones);
    return points;
  }
  points.assign(corners, corners + 4);
  const int64_t even = stones - stones % 2;
  for (int64_t i = 0; i < even - 4; ++i) points.push_back(sides[i]);
  if (stones % 2 == 1) points.push_back({mid, mid});
  return points;
}

bool Board::PlaceFixedHandicap(int64_t stones) {
  const auto points = FixedHandicapPoints(n_, stones);
  if (points.empty()) return false;
  for (const auto& [x, y] : points) Place(1, x, y);
  return true;
}

Board::Area Board::Count() const {
  Area area;
  if (n_ == 0) return area;
  const int d[4] = {-stride_, -1, 1, stride_};
  std::vector<bool> seen(cells_.size(), false);
  std::vector<int> stack;
  for (int y = 0; y < n_; ++y) {
    for (int x = 0; x < n_; ++x) {
      const int p = (y + 1) * stride_ + x + 1;
      if (cells_[p] == 1) {
        ++area.black;
      } else if (cells_[p] == -1) {
        ++area.white;
      } else if (!seen[p]) {
        // One empty region: its size, and which colours it touches.
        int64_t region = 0;
        bool black = false, white = false;
        seen[p] = true;
        stack.assign(1, p);
        while (!stack.empty()) {
          const int s = stack.back();
          stack.pop_back();
          ++region;
          for (int q : d) {
            const int r = s + q;
            const int c = cells_[r];
            if (c == 1) {
              black = true;
            } else if (c == -1) {
              white = true;
            } else if (c == 0 && !seen[r]) {
              seen[r] = true;
              stack.push_back(r);
            }
          }
        }
        if (black && !white) area.black += region;
        if (white && !black) area.white += region;
      }
    }
  }
  return area;
}

std::vector<std::pair<int64_t, int64_t>> Board::Stones(int colour) const {
  std::vector<std::pair<int64_t, int64_t>> stones;
  if (colour != 1 && colour != -1) return stones;
  for (int64_t y = 0; y < n_; ++y) {
    for (int64_t x = 0; x < n_; ++x) {
      if (cells_[(y + 1) * stride_ + x + 1] == colour) stones.emplace_back(x, y);
    }
  }
  return stones;
}

}  // namespace stonerec
