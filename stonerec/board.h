// A Go board that applies the rules of play: captures, suicide, ko,
// positional superko, passes, handicap stones and the area count.
//
// The rules it applies:
// - A move puts a stone of the mover's colour on an empty point. Then every
//   group of the opponent's colour without a liberty is removed (captured);
//   then, if the mover's own group has no liberty, it is removed too
//   (suicide) when BoardRules::suicide_allowed, and otherwise the move is
//   refused (kSuicide). A move that captures is never a suicide.
// - Simple ko: after a move that captured exactly one stone with a stone
//   that is then alone and has exactly one liberty (the point it captured),
//   the opponent may not play on that point with the next move (kKo). Any
//   other move, a pass or a set-up stone lifts the ban.
// - Positional superko (BoardRules::positional_superko, on by default): a
//   move may not give a whole-board position, the stones alone and not the
//   side to move, that the board has held before (kSuperko): after any move
//   since construction, or after set-up. A single-stone suicide, where
//   allowed, gives the same position again and so is refused under
//   superko. The history is kept by a Zobrist hash; a hash match is
//   confirmed by comparing the positions, so a collision never refuses a
//   legal move.
// - A pass is always legal; it lifts the ko ban and counts towards
//   ConsecutivePasses, which any stone move resets.
// - The area count (Tromp-Taylor): a colour's score is its stones plus the
//   empty points of every empty region that borders stones of that colour
//   only. No stone is ever taken off as dead.
// Verdicts are checked in this order: off the board, occupied, suicide, ko,
// superko; the first that applies is returned.
//
// Points are board points as stonerec uses them (util.h): x counts columns
// from the left, y rows from the top, both from 0; (-1, -1) is a pass.
//
// A Board is a plain value: copyable and movable, it owns all it holds and
// refers to nothing else. Calls that change it must not run at the same time
// as any other call on the same board; the const calls (Check, At, Count,
// ...) change nothing and may run at the same time as each other.
#ifndef STONEREC_BOARD_H_
#define STONEREC_BOARD_H_

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace stonerec {

struct BoardRules {
  bool suicide_allowed = false;   // tromp-taylor: true
  bool positional_superko = true; // no whole-board position may repeat
};

enum class MoveError { kOk, kOffBoard, kOccupied, kSuicide, kKo, kSuperko };

// "off the board", "occupied point", "suicide", "ko", "superko"; kOk gives
// "ok", and a value outside the enumeration gives "unknown".
std::string_view MoveErrorText(MoveError e);

inline constexpr int64_t kMinBoardSize = 2, kMaxBoardSize = 25;

class Board {
 public:
  // size must be within [kMinBoardSize, kMaxBoardSize]; outside it the board
  // is empty of points: size() is 0, every Play (a pass too) gives kOffBoard
  // and every Place gives false.
  explicit Board(int64_t size, BoardRules rules = {});

  int64_t size() const { return n_; }
  const BoardRules& rules() const { return rules_; }

  // 1 Black, -1 White, 0 empty or off the board.
  int At(int64_t x, int64_t y) const;

  // Plays a stone of `colour` (1 or -1) on (x, y), or passes for (-1, -1)
  // (always kOk on a valid board). A colour other than 1 or -1 gives
  // kOffBoard. On an error nothing changes.
  MoveError Play(int colour, int64_t x, int64_t y);
  // Play's verdict for the same move; changes nothing.
  MoveError Check(int colour, int64_t x, int64_t y) const;

  // Set-up stones (handicap, AB/AW/AE): puts a stone of `colour` on (x, y),
  // or clears it for colour 0, without captures or checks (a set-up group
  // may be left without a liberty; it stays until captured). False, and
  // nothing changes, when the point is off the board or the colour is not
  // -1, 0 or 1. They reset ko but not the superko history's start: the
  // position after set-up is recorded (before the next move), earlier ones
  // stay recorded. The pass count and the capture counts are unchanged.
  bool Place(int colour, int64_t x, int64_t y);

  // GTP's fixed_handicap placement: Black stones on the points of
  // FixedHandicapPoints, placed as Place does (over what is there). False
  // (nothing placed) when the count is not allowed on this size (2..9 on odd
  // sizes 9..25, 2..4 on 7x7 and even sizes 8..24).
  bool PlaceFixedHandicap(int64_t stones);
  // The points of GTP's fixed_handicap for `stones` on a `size` board, in
  // GTP's order (on 19x19: D4 Q16 D16 Q4, then D10 Q10, then K4 K16, and the
  // centre K10 last when the count is odd and above 3); the third line on
  // boards below 13, the fourth from 13 on. Empty when the count is not
  // allowed on that size.
  static std::vector<std::pair<int64_t, int64_t>> FixedHandicapPoints(int64_t size,
                                                                     int64_t stones);
  // The largest fixed handicap on a `size` board: 9, 4, or 0 when none.
  static int64_t MaxFixedHandicap(int64_t size);

  int64_t Captured(int colour) const;  // stones of `colour` captured so far (0 for another colour)
  int64_t ConsecutivePasses() const { return passes_; }

  // The area count (Tromp-Taylor): stones of a colour plus empty points whose
  // region borders only that colour.
  struct Area {
    int64_t black = 0, white = 0;
  };
  Area Count() const;

  // The points of `colour`'s stones, in row-major order from the top left
  // (empty for a colour other than 1 or -1).
  std::vector<std::pair<int64_t, int64_t>> Stones(int colour) const;

 private:
  // What a stone move would do, worked out without changing the board.
  struct Outcome {
    MoveError error = MoveError::kOk;
    int removed_count = 0;   // distinct groups the move removes
    int removed[4] = {};     // their heads: the opponent's, or the mover's on suicide
    bool suicide = false;
    uint64_t hash = 0;       // of the position after the move
  };

  int index(int64_t x, int64_t y) const;  // padded index, or -1 off the board
  Outcome evaluate(int colour, int p) const;
  bool repeats(const Outcome& o, int colour, int p) const;
  void record();
  void removeGroup(int head);
  void mergeInto(int big, int small);
  int countLiberties(int head);
  void rebuildGroups();
  int nextMark();

  int64_t n_ = 0;    // lines; 0 for a board without points
  int stride_ = 0;   // n_ + 2: a border line surrounds the points
  BoardRules rules_;
  // Per padded index: 1, -1, 0 for empty, kBorder around the points.
  std::vector<int8_t> cells_;
  // Per stone: the head of its group, and the next stone of the group (a
  // circular list). Per head: the group's liberties (distinct empty points)
  // and stone count. Only meaningful where cells_ holds a stone.
  std::vector<int> head_, next_, libs_, count_;
  std::vector<uint32_t> mark_;  // scratch for liberty counts
  uint32_t mark_gen_ = 0;
  uint64_t hash_ = 0;           // Zobrist hash of the stones on the board
  int ko_point_ = -1;           // padded index the ko bans, or -1
  int ko_colour_ = 0;           // the colour it is banned for
  int64_t passes_ = 0;
  int64_t captured_black_ = 0, captured_white_ = 0;
  // Superko history: every recorded position, n_ * n_ cells each, found by
  // hash. recorded_ says the current position is among them.
  std::vector<int8_t> history_;
  std::unordered_multimap<uint64_t, uint32_t> by_hash_;
  bool recorded_ = false;
};

}  // namespace stonerec

#endif  // STONEREC_BOARD_H_
