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
// Cost: Play and Check take a few dozen steps, plus a step per stone they
// capture or join to a larger group; under superko, a move whose position
// matches a recorded one by hash replays the game so far to compare (only
// a real repeat or a hash collision does). A board holds a few bytes per
// point and per move played.
//
// A Board is a plain value: copyable and movable, it owns all it holds and
// refers to nothing else. Calls that change it must not run at the same time
// as any other call on the same board; the const calls (Check, At, Count,
// ...) change nothing and may run at the same time as each other.
#ifndef STONEREC_BOARD_H_
#define STONEREC_BOARD_H_

#include <cstdint>
#include <string_view>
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
  // The fixed-handicap table: the points of GTP's fixed_handicap for
  // `stones` on a `size` board. It is GTP version 2's fixed-handicap
  // placement, in its order (on 19x19: D4 Q16 D16 Q4, then D10 Q10, then K4
  // K16, and the centre K10 last when the count is odd and above 3); the
  // third line on boards below 13, the fourth from 13 on. Empty when the
  // count is not allowed on that size. The match, the records and the demo
  // engine all place fixed handicaps by this one table.
  //
  // GNU Go differs on 12x12 only, where it takes the fourth line: its
  // "fixed_handicap 2" there is J9 D4, this table's C3 K10 (and likewise
  // for 3 and 4 stones). On every other size from 7 to 19 the two agree as
  // sets of points (handicap_gnugo_test.cc asks GNU Go).
  static std::vector<std::pair<int64_t, int64_t>> FixedHandicapPoints(int64_t size,
                                                                     int64_t stones);
  // The largest fixed handicap on a `size` board: 9, 4, or 0 when none.
  static int64_t MaxFixedHandicap(int64_t size);
  // Free handicap placement (GTP's place_free_handicap answer, or
  // set_free_handicap): Black stones on `points`, placed as Place does.
  // False, and nothing placed, when there are fewer than 2 points or more
  // than size * size - 1, or a point is off the board (a pass too) or given
  // twice.
  bool PlaceFreeHandicap(const std::vector<std::pair<int64_t, int64_t>>& points);

  // Stones of `colour` taken off by moves so far, its own suicides included
  // (the played stone with its group); 0 for another colour. Set-up stones
  // cleared by Place do not count.
  int64_t Captured(int colour) const;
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
    bool suicide = false;
    int removed_count = 0;   // distinct groups the move removes
    int removed[4];          // their heads: the opponent's, or the mover's on suicide
    int64_t removed_stones = 0;
    int own_count = 0;       // distinct groups of the mover's beside the point
    int own[4];
    uint64_t hash = 0;       // of the position after the move
  };

  // A group's bookkeeping, kept at its head stone. Liberties are counted
  // with repeats (a point beside three stones of the group counts three
  // times): their number, the sum of their padded indexes and the sum of
  // the squares. All are the same point, the group's last liberty, exactly
  // when number * squares == sum * sum; none are left when the number is 0.
  // Each stone placed or removed changes these by a few additions, so no
  // move has to walk a group to count its liberties. A board of 25 lines has
  // 1200 pairs of neighbouring points and padded indexes below 729, so the
  // squares stay below 1200 * 729 * 729, within 32 bits.
  struct Group {
    int32_t stones;
    int32_t libs;
    int32_t lib_sum;
    int32_t lib_squares;
  };

  // One step of the game, as the history replays it: a move or a set-up
  // stone (colour 0 clears) on a padded index, or a pass (index -1) that
  // lifted a ko ban.
  struct Event {
    int16_t point;
    int8_t colour;
    bool setup;
  };
  // A recorded position in the table: the low half of its hash (which also
  // picks its slot) and one more than the count of events that made it; 0
  // marks a free slot.
  struct Seen {
    uint32_t low;
    uint32_t events_plus_one;
  };

  int index(int64_t x, int64_t y) const;  // padded index, or -1 off the board
  // Whether the group's liberties are all the point p (true for none too).
  bool onlyLiberty(const Group& g, int p) const;
  Outcome evaluate(int colour, int p) const;
  bool repeats(const Outcome& o, int colour, int p) const;
  void record();
  void insert(Seen entry);
  void addLiberty(int head, int point, int sign);
  void removeGroup(int head);
  void mergeInto(int big, int small);
  void rebuildGroups();

  int64_t n_ = 0;    // lines; 0 for a board without points
  int stride_ = 0;   // n_ + 2: a border line surrounds the points
  BoardRules rules_;
  // Per padded index: 1, -1, 0 for empty, kBorder around the points.
  std::vector<int8_t> cells_;
  // Per stone: the head of its group, and the next stone of the group (a
  // circular list). Only meaningful where cells_ holds a stone, and groups_
  // only at heads.
  std::vector<int> head_, next_;
  std::vector<Group> groups_;
  int64_t stones_ = 0;          // stones on the board
  uint64_t hash_ = 0;           // Zobrist hash of the stones on the board
  int ko_point_ = -1;           // padded index the ko bans, or -1
  int ko_colour_ = 0;           // the colour it is banned for
  int64_t passes_ = 0;
  int64_t captured_black_ = 0, captured_white_ = 0;
  // The superko history (kept only under positional superko): every change
  // of the stones in order, and the positions recorded, in an open-address
  // table by hash (a power of two in size, at most half full). A position is
  // not kept itself: on a match of the hash's low half it is rebuilt from
  // the events and compared, which only a repeat or a collision costs.
  // recorded_ says the current position is in the table; most_stones_ is the
  // most stones of any recorded position (a position with more is new).
  // Positions are recorded while fewer than 2^32 - 1 events have been made,
  // more than memory holds.
  std::vector<Event> events_;
  std::vector<Seen> seen_;
  size_t seen_count_ = 0;
  int64_t most_stones_ = -1;
  bool recorded_ = false;
};

}  // namespace stonerec

#endif  // STONEREC_BOARD_H_
