/*
 * Keeps a Go position and judges, plays and scores moves on it. Cells lie in one padded array, and
 * the stones of a group form a circular list whose head indexes the group's size and liberty sums.
 * Check and Play both ask evaluate what a stone would do; Play then puts it down, merges its
 * neighbours and removes captured or suicidal groups. Place bypasses those rules and rebuilds the
 * groups from the cells. Under positional superko, moves and set-up are logged in events_, and a
 * hash table of log lengths lets repeats rebuild earlier positions for comparison.
 */
#include "stonerec/board.h"

#include <algorithm>
#include <array>

namespace stonerec {
namespace {

// Differs from 0, 1 and -1, so code that looks at the four neighbours of a board point needs no
// bounds test: a border cell is neither a liberty nor a stone.
constexpr int8_t kBorder = 3;
constexpr int kMaxStride = kMaxBoardSize + 2;
constexpr int kMaxPadded = kMaxStride * kMaxStride;
// A group's liberty sums (Board::Group) fit in 32 bits.
static_assert(int64_t{2} * kMaxBoardSize * (kMaxBoardSize - 1) * (kMaxPadded - 1) * (kMaxPadded - 1) <
              INT32_MAX);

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

// Each point has two adjacent keys, black's first. XOR with the same key twice cancels, so adding
// and removing a stone are the same operation on the hash.
uint64_t key(int p, int colour) { return kKeys[2 * p + (colour > 0 ? 0 : 1)]; }

bool validSize(int64_t size) { return size >= kMinBoardSize && size <= kMaxBoardSize; }

// Appends a group's head to a list of at most 4 unless it is there already;
// whether it was added.
bool addOnce(int* list, int* count, int head) {
  for (int i = 0; i < *count; ++i) {
    if (list[i] == head) return false;
  }
  list[(*count)++] = head;
  return true;
}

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

// A size out of range returns before any cell is allocated. Otherwise the whole array starts as
// border and the inner n by n points are then opened, which leaves a ring one cell wide.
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
  groups_.assign(padded, Group{0, 0, 0, 0});
}

// Gives the padded index, or -1 off the board. On 19 by 19 the stride is 21, so (0, 0) is 22 and
// (3, 3) is 4 * 21 + 4 = 88.
int Board::index(int64_t x, int64_t y) const {
  if (x < 0 || y < 0 || x >= n_ || y >= n_) return -1;
  return static_cast<int>((y + 1) * stride_ + x + 1);
}

// Off the board reads as 0, the same as an empty point.
int Board::At(int64_t x, int64_t y) const {
  const int p = index(x, y);
  return p < 0 ? 0 : cells_[p];
}

// Counts stones of `colour` that were taken off, not stones that `colour` took; its own suicides
// are included.
int64_t Board::Captured(int colour) const {
  if (colour == 1) return captured_black_;
  if (colour == -1) return captured_white_;
  return 0;
}

// Liberties are counted once per adjacent stone, so one point may be counted several times. The
// sum alone is not enough: counts at 87 and 89 add up to 176 = 2 * 88, but their squares add up to
// 15490, not 2 * 7744 = 15488. Both equalities hold only when every count is at p. They also hold
// for a group with no counts, so a caller must know that libs is above 0.
bool Board::onlyLiberty(const Group& g, int p) const {
  return int64_t{g.lib_sum} == int64_t{g.libs} * p &&
         int64_t{g.lib_squares} == int64_t{g.libs} * p * p;
}

// Works out a move on the empty point p without changing the board. The groups are returned as
// lists of distinct heads, which Play uses to merge and remove without searching again.
Board::Outcome Board::evaluate(int colour, int p) const {
  Outcome o;
  const int d[4] = {-stride_, -1, 1, stride_};
  bool liberty = false;
  for (int q : d) {
    const int r = p + q;
    const int c = cells_[r];
    if (c == 0) {
      liberty = true;
    } else if (c == colour) {
      const int h = head_[r];
      // The group touches p, so p is among its liberties; it helps the new stone only if it has
      // another one.
      liberty |= !onlyLiberty(groups_[h], p);
      addOnce(o.own, &o.own_count, h);
    } else if (c == -colour) {
      const int h = head_[r];
      if (onlyLiberty(groups_[h], p) && addOnce(o.removed, &o.removed_count, h)) {
        o.removed_stones += groups_[h].stones;
      }
    }
  }
  uint64_t hash = hash_;
  // Captures are considered first: a stone with no liberty of its own is legal when it takes
  // something.
  if (o.removed_count == 0 && !liberty) {
    if (!rules_.suicide_allowed) {
      o.error = MoveError::kSuicide;
      return o;
    }
    // The new stone never stays, so its key is left out of the hash and it is not in
    // removed_stones, which covers only the groups already on the board.
    o.suicide = true;
    std::copy(o.own, o.own + o.own_count, o.removed);
    o.removed_count = o.own_count;
    for (int i = 0; i < o.own_count; ++i) o.removed_stones += groups_[o.own[i]].stones;
  } else {
    hash ^= key(p, colour);
  }
  if (p == ko_point_ && colour == ko_colour_) {
    o.error = MoveError::kKo;
    return o;
  }
  // The hash after the move is needed for superko alone; Play updates hash_ by itself, so the walk
  // over the removed stones is skipped here.
  if (!rules_.positional_superko) return o;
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
  if (repeats(o, colour, p)) o.error = MoveError::kSuperko;
  return o;
}

// Whether the position after the move `o` describes is the current one or
// one recorded before.
bool Board::repeats(const Outcome& o, int colour, int p) const {
  // Gives the colour at q after the move without making it. A stone is gone when its group's head
  // is in the removed list.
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
  auto same = [&](const std::vector<int8_t>& cells) {
    for (int y = 0; y < n_; ++y) {
      for (int x = 0; x < n_; ++x) {
        const int q = (y + 1) * stride_ + x + 1;
        if (after(q) != cells[q]) return false;
      }
    }
    return true;
  };
  // The current position need not be in the table yet. A one-stone suicide, for example, changes
  // nothing and is caught here.
  if (o.hash == hash_ && same(cells_)) return true;
  // No recorded position has more than most_stones_ stones, so a fuller board cannot be a repeat
  // and needs no lookup.
  const int64_t stones = stones_ + (o.suicide ? 0 : 1) - o.removed_stones;
  if (seen_.empty() || stones > most_stones_) return false;
  const uint32_t low = static_cast<uint32_t>(o.hash);
  const size_t mask = seen_.size() - 1;
  // Probing ends at the first free slot, which exists because record keeps the table at most half
  // full. Equal low hash bits only nominate a position; the cells decide, so a collision costs a
  // replay but gives no false superko.
  for (size_t i = low & mask; seen_[i].events_plus_one != 0; i = (i + 1) & mask) {
    if (seen_[i].low != low) continue;
    // Rebuild the recorded position from the events that made it.
    Board old(n_, BoardRules{.suicide_allowed = rules_.suicide_allowed, .positional_superko = false});
    // The entry stands for the first events_plus_one - 1 events. The replay board has superko off,
    // so its moves neither record positions nor call repeats again. A pass has point -1, which
    // becomes (-1, -1).
    for (uint32_t e = 0; e + 1 < seen_[i].events_plus_one; ++e) {
      const Event& event = events_[e];
      const int x = event.point < 0 ? -1 : event.point % stride_ - 1;
      const int y = event.point < 0 ? -1 : event.point / stride_ - 1;
      if (event.setup) {
        old.Place(event.colour, x, y);
      } else {
        old.Play(event.colour, x, y);
      }
    }
    if (same(old.cells_)) return true;
  }
  return false;
}

// Needs a free slot, or the probe would not end, and a power of two as table size for the mask to
// work.
void Board::insert(Seen entry) {
  const size_t mask = seen_.size() - 1;
  size_t i = entry.low & mask;
  while (seen_[i].events_plus_one != 0) i = (i + 1) & mask;
  seen_[i] = entry;
}

void Board::record() {
  if (recorded_ || !rules_.positional_superko) return;
  // The stored value is the log length plus one and must fit in 32 bits; 0 is kept to mark a free
  // slot.
  if (events_.size() >= UINT32_MAX - 1) return;
  if (seen_.empty()) {
    // Room for a game of as many moves as points before the table grows.
    size_t slots = 64;
    while (slots < 2 * static_cast<size_t>(n_ * n_)) slots *= 2;
    seen_.assign(slots, Seen{0, 0});
    events_.reserve(static_cast<size_t>(n_ * n_));
  } else if (2 * (seen_count_ + 1) > seen_.size()) {
    std::vector<Seen> old = std::move(seen_);
    seen_.assign(2 * old.size(), Seen{0, 0});
    for (const Seen& entry : old) {
      if (entry.events_plus_one != 0) insert(entry);
    }
  }
  insert(Seen{static_cast<uint32_t>(hash_), static_cast<uint32_t>(events_.size() + 1)});
  ++seen_count_;
  most_stones_ = std::max(most_stones_, stones_);
  recorded_ = true;
}

// Applies the tests in the same order as Play, so both give the same answer for the same position.
// A colour other than 1 or -1 is reported as kOffBoard, and a pass is not tested for repetition.
MoveError Board::Check(int colour, int64_t x, int64_t y) const {
  if (n_ == 0 || (colour != 1 && colour != -1)) return MoveError::kOffBoard;
  if (x == -1 && y == -1) return MoveError::kOk;
  const int p = index(x, y);
  if (p < 0) return MoveError::kOffBoard;
  if (cells_[p] != 0) return MoveError::kOccupied;
  return evaluate(colour, p).error;
}

// Adds (sign 1) or takes away (sign -1) one count of `point` among the
// liberties of the group headed by `head`.
void Board::addLiberty(int head, int point, int sign) {
  Group& g = groups_[head];
  g.libs += sign;
  g.lib_sum += sign * point;
  g.lib_squares += sign * point * point;
}

MoveError Board::Play(int colour, int64_t x, int64_t y) {
  if (n_ == 0 || (colour != 1 && colour != -1)) return MoveError::kOffBoard;
  if (x == -1 && y == -1) {
    // A pass lifts a ko ban, so the history keeps it for its replays.
    if (rules_.positional_superko && ko_point_ >= 0 && events_.size() < UINT32_MAX - 1) {
      events_.push_back({-1, static_cast<int8_t>(colour), false});
    }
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
  // The event goes in after record has stored the old position; the other way round, that
  // position's entry would include this move.
  if (rules_.positional_superko) {
    events_.push_back({static_cast<int16_t>(p), static_cast<int8_t>(colour), false});
  }
  passes_ = 0;
  ko_point_ = -1;
  const int d[4] = {-stride_, -1, 1, stride_};
  // The stone goes down as a group of its own: every group beside it loses
  // the liberty p once for each of its stones there.
  cells_[p] = static_cast<int8_t>(colour);
  head_[p] = p;
  next_[p] = p;
  groups_[p] = Group{1, 0, 0, 0};
  ++stones_;
  hash_ ^= key(p, colour);
  // Neighbours of both colours lose p here, so the merges below can simply add up the sums, and a
  // captured group is left with no counts.
  for (int q : d) {
    const int r = p + q;
    const int c = cells_[r];
    if (c == 0) {
      addLiberty(p, r, 1);
    } else if (c == 1 || c == -1) {
      addLiberty(head_[r], p, -1);
    }
  }
  // It joins the largest of the mover's groups beside it, with the others.
  int group = p;
  // Merging relabels each stone of the smaller group, so keeping the largest saves work. On a tie
  // with the new stone, p stays the head.
  for (int i = 0; i < o.own_count; ++i) {
    if (groups_[o.own[i]].stones > groups_[group].stones) group = o.own[i];
  }
  if (group != p) mergeInto(group, p);
  for (int i = 0; i < o.own_count; ++i) {
    if (o.own[i] != group) mergeInto(group, o.own[i]);
  }
  // After the merge the group includes the new stone, so removeGroup also counts that stone as
  // captured.
  if (o.suicide) {
    removeGroup(group);
  } else {
    for (int i = 0; i < o.removed_count; ++i) removeGroup(o.removed[i]);
    const Group& g = groups_[group];
    // A lone stone that took one stone and has its only liberty there could be retaken at once, so
    // the point is barred to the other side. The next move, pass or Place lifts the ban.
    if (o.removed_stones == 1 && g.stones == 1 && g.libs > 0 && onlyLiberty(g, o.removed[0])) {
      ko_point_ = o.removed[0];
      ko_colour_ = -colour;
    }
  }
  recorded_ = false;
  record();
  return MoveError::kOk;
}

// Takes the group off the board; each group beside one of its stones gains
// that point as a liberty, once for each of its stones there.
void Board::removeGroup(int head) {
  const int c = cells_[head];
  const int d[4] = {-stride_, -1, 1, stride_};
  const int32_t count = groups_[head].stones;
  if (c == 1) {
    captured_black_ += count;
  } else {
    captured_white_ += count;
  }
  stones_ -= count;
  // All cells are emptied before any liberty is given back; in one pass, stones still standing
  // would add liberties to the group being removed. The links stay intact, so the ring can be
  // walked twice.
  int s = head;
  do {
    cells_[s] = 0;
    hash_ ^= key(s, c);
    s = next_[s];
  } while (s != head);
  s = head;
  do {
    for (int q : d) {
      const int r = s + q;
      const int rc = cells_[r];
      if (rc == 1 || rc == -1) addLiberty(head_[r], s, 1);
    }
    s = next_[s];
  } while (s != head);
}

// Joins the group headed by `small` into the one headed by `big`.
void Board::mergeInto(int big, int small) {
  // Relabelling must come before the swap, while the ring still holds only the smaller group's
  // stones.
  int s = small;
  do {
    head_[s] = big;
    s = next_[s];
  } while (s != small);
  // Swapping one link of each of two separate rings joins them into one. Doing it with two stones
  // of the same ring would split it, so the groups must be distinct.
  std::swap(next_[big], next_[small]);
  Group& b = groups_[big];
  const Group& m = groups_[small];
  b.stones += m.stones;
  b.libs += m.libs;
  b.lib_sum += m.lib_sum;
  b.lib_squares += m.lib_squares;
}

// Rebuilds every group and its liberties from the stones (after set-up).
void Board::rebuildGroups() {
  const int d[4] = {-stride_, -1, 1, stride_};
  std::vector<bool> done(cells_.size(), false);
  std::vector<int> stack;
  stones_ = 0;
  for (int y = 0; y < n_; ++y) {
    for (int x = 0; x < n_; ++x) {
      const int p = (y + 1) * stride_ + x + 1;
      const int c = cells_[p];
      if (c == 0 || done[p]) continue;
      // A new group headed by p: gather it by a flood fill.
      head_[p] = p;
      next_[p] = p;
      groups_[p] = Group{1, 0, 0, 0};
      done[p] = true;
      stack.assign(1, p);
      while (!stack.empty()) {
        const int s = stack.back();
        stack.pop_back();
        for (int q : d) {
          const int r = s + q;
          // An empty point is added once for each stone beside it, the same counting as in Play,
          // which onlyLiberty and later updates rely on.
          if (cells_[r] == 0) addLiberty(p, r, 1);
          if (cells_[r] != c || done[r]) continue;
          done[r] = true;
          head_[r] = p;
          // Links r in just after the head, which keeps the ring closed at every step.
          next_[r] = next_[p];
          next_[p] = r;
          ++groups_[p].stones;
          stack.push_back(r);
        }
      }
      stones_ += groups_[p].stones;
    }
  }
}

// Sets or, with colour 0, clears a point without captures, so a group may be left with no
// liberties. Setting the same colour again leaves the hash unchanged, as the key is applied twice,
// and logs no event.
bool Board::Place(int colour, int64_t x, int64_t y) {
  const int p = index(x, y);
  if (p < 0 || colour < -1 || colour > 1) return false;
  const int old = cells_[p];
  if (old != 0) hash_ ^= key(p, old);
  if (colour != 0) hash_ ^= key(p, colour);
  cells_[p] = static_cast<int8_t>(colour);
  ko_point_ = -1;
  if (old != colour) {
    recorded_ = false;
    if (rules_.positional_superko) {
      events_.push_back({static_cast<int16_t>(p), static_cast<int8_t>(colour), true});
    }
  }
  rebuildGroups();
  return true;
}

// Sides and centre need a middle line, so even sizes stop at the four corners, as does 7; sizes
// below 7 get none.
int64_t Board::MaxFixedHandicap(int64_t size) {
  if (size < 7 || size > kMaxBoardSize) return 0;
  if (size == 7 || size % 2 == 0) return 4;
  return 9;
}

std::vector<std::pair<int64_t, int64_t>> Board::FixedHandicapPoints(int64_t size,
                                                                   int64_t stones) {
  if (stones < 2 || stones > MaxFixedHandicap(size)) return {};
  // On 19 by 19 this gives low 3, high 15 and mid 9; on 9 by 9 it gives 2, 6 and 4.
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
  // Seven stones give even = 6: four corners, two sides, then the centre. Five give even = 4, so
  // the centre follows the corners directly.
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

// The list is checked in full before the first stone is placed, so a false result leaves the board
// as it was. Repeated points are refused, and at least one point must stay empty.
bool Board::PlaceFreeHandicap(const std::vector<std::pair<int64_t, int64_t>>& points) {
  if (points.size() < 2 || static_cast<int64_t>(points.size()) > n_ * n_ - 1) return false;
  std::vector<bool> taken(cells_.size(), false);
  for (const auto& [x, y] : points) {
    const int p = index(x, y);
    if (p < 0 || taken[p]) return false;
    taken[p] = true;
  }
  for (const auto& [x, y] : points) Place(1, x, y);
  return true;
}

// Area scoring with every stone on the board taken as alive; dead stones must be removed
// beforehand if they are not to count.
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
        // A region touching both colours, or neither as on an empty board, counts for nobody.
        if (black && !white) area.black += region;
        if (white && !black) area.white += region;
      }
    }
  }
  return area;
}

// Listed row by row from y = 0, with x rising within a row; a colour other than 1 or -1 gives an
// empty list.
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
