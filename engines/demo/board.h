// A Go board with the rules the demo engine plays by: captures, no suicide,
// simple ko, passes, and area scoring.
//
// Points are indices into a grid with a one-point border all around, so
// that every point on the board has four neighbours without bounds checks.
// kPass stands for a pass wherever a point is expected.
//
// A Board is a plain value: copying it copies the position (the search
// copies it once per playout). It is not thread-safe; one thread at a time.
#ifndef ENGINES_DEMO_BOARD_H_
#define ENGINES_DEMO_BOARD_H_

#include <array>
#include <cstdint>

namespace engines::demo {

enum Color : int8_t { kEmpty = 0, kBlack = 1, kWhite = 2, kBorder = 3 };

// kBlack <-> kWhite. Only for the two stone colours.
inline Color Opponent(Color c) { return c == kBlack ? kWhite : kBlack; }

inline constexpr int kMinSize = 2;
inline constexpr int kMaxSize = 25;
inline constexpr int kPass = -1;
// Every grid index is below this, for every size.
inline constexpr int kMaxPoints = (kMaxSize + 2) * (kMaxSize + 2);

class Board {
 public:
  // An empty board of `size` lines; `size` outside kMinSize..kMaxSize is
  // clamped into that range.
  explicit Board(int size);

  int size() const { return size_; }

  // The point at column `col` (0 from the left) and row `row` (0 from the
  // top); both must be in 0..size()-1.
  int PointAt(int col, int row) const { return (row + 1) * stride_ + col + 1; }
  int ColOf(int point) const { return point % stride_ - 1; }
  int RowOf(int point) const { return point / stride_ - 1; }

  // What stands on `point`: kBorder off the board (any index is accepted).
  Color At(int point) const;

  // True when `color` (kBlack or kWhite) may play `point`: kPass always;
  // otherwise an empty point on the board that is not suicide and does not
  // retake a simple ko.
  bool IsLegal(Color color, int point) const;

  // Plays the move if it is legal and returns true; an illegal move leaves
  // the board unchanged and returns false.
  bool Play(Color color, int point);

  // True for an empty point whose four neighbours are `color` or the edge,
  // with at most one enemy stone on its diagonals (none on the edge). The
  // playouts never fill such a point.
  bool IsEye(Color color, int point) const;

  // The exact number of liberties of the chain on `point`; 0 for an empty
  // or off-board point.
  int Liberties(int point) const;

  // The one liberty of the chain on `point` when it has exactly one (it is
  // in atari); kPass otherwise, and for an empty or off-board point. Takes
  // a few steps whatever the chain's size.
  int AtariLiberty(int point) const;

  // Whether `color` playing the empty point `point` would capture nothing
  // and leave the string it joins, of at least `min_stones` stones with the
  // new one, with one liberty or none. False for a point that is not empty.
  // Walks the strings beside the point until it finds two liberties.
  bool SelfAtari(Color color, int point, int min_stones) const;

  // Area score, black minus white: stones, plus empty regions that touch
  // stones of one colour only.
  int AreaScore() const;

  // The points that are empty now, in no particular order: entries
  // 0..EmptyCount()-1.
  int EmptyCount() const { return num_empty_; }
  int EmptyPoint(int i) const { return empty_[i]; }

  // The point a simple ko forbids, and to whom; kPass when none.
  int ko_point() const { return ko_point_; }
  Color ko_color() const { return ko_color_; }

 private:
  // Per chain, kept at its head stone: pseudo-liberties (one count per
  // stone and empty neighbour pair), their sum and the sum of their
  // squares. The chain has exactly one liberty when every counted point is
  // the same, i.e. when libs * sum_sq == sum * sum.
  struct Chain {
    int32_t stones;
    int32_t libs;
    int64_t lib_sum;
    int64_t lib_sum_sq;
  };

  void PlaceStone(Color color, int point);
  void AddLib(int head, int point);
  void RemoveLib(int head, int point);
  bool InAtari(int head) const;
  void Merge(int head_a, int head_b);
  // Removes the chain with head `head`; returns its number of stones.
  int Capture(int head);
  void AddEmpty(int point);
  void RemoveEmpty(int point);
  void Neighbours(int point, int out[4]) const {
    out[0] = point - stride_;
    out[1] = point + stride_;
    out[2] = point - 1;
    out[3] = point + 1;
  }

  int size_;
  int stride_;  // size_ + 2
  int ko_point_ = kPass;
  Color ko_color_ = kEmpty;
  int num_empty_ = 0;
  std::array<Color, kMaxPoints> color_{};
  std::array<int16_t, kMaxPoints> head_{};  // chain head of each stone
  std::array<int16_t, kMaxPoints> next_{};  // next stone of the chain, circular
  std::array<Chain, kMaxPoints> chain_{};   // valid at head stones only
  std::array<int16_t, kMaxPoints> empty_{};
  std::array<int16_t, kMaxPoints> empty_index_{};  // valid at empty points
};

}  // namespace engines::demo

#endif  // ENGINES_DEMO_BOARD_H_
