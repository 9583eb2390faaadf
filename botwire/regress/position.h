// The position a .tst file has built at each point, followed on a stonerec
// Board so that the report can draw the position a test was answered in.
//
// It follows "boardsize N", "clear_board", "loadsgf FILE [N|VERTEX]" (the
// record's main line, set-up stones included, up to the position before
// move N, counting moves from 1, or before the first move at VERTEX),
// "play COLOUR VERTEX", "fixed_handicap N", "undo", and the answers of
// "genmove" and "reg_genmove_play"-like commands that play their move.
// Other commands change nothing here. Moves are laid as records give
// them: a move the rules would refuse is put on the board anyway, so that
// the drawing shows what the file says. A record that cannot be read leaves
// an empty board of its size (19). "undo" takes back the last move played
// or loaded (with the set-up stones that came after it); with no move
// since the last reset it changes nothing.
//
// Memory and time. The tracker keeps the board at the last reset, the list
// of what was laid since (12 bytes a move) and a copy of the board every
// 4096 moves, never a board per move: a record of 300,000 moves costs a
// few megabytes beside its own parse. "undo" rebuilds the board from the
// last copy before the move it takes back, replaying at most 4096 moves.
//
// A plain value used by one flow (the file's run).
#ifndef BOTWIRE_REGRESS_POSITION_H_
#define BOTWIRE_REGRESS_POSITION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stonerec/board.h"

namespace botwire::regress {

class PositionTracker {
 public:
  // `dir` is where "loadsgf" file names are read from. A copy of the
  // board is kept every `steps_per_copy` moves (at least 1).
  explicit PositionTracker(std::string dir, size_t steps_per_copy = 4096);

  // Follows one command; `answer` is the text of its "=" answer (empty
  // when it had none or failed).
  void Apply(std::string_view command, std::string_view answer);

  const stonerec::Board& board() const { return board_; }

 private:
  // One thing laid on the board since the last reset.
  struct Step {
    enum Kind : int8_t { kMove, kStone, kHandicap };
    Kind kind;
    int8_t colour;  // kMove, kStone: 1, -1 (kStone also 0: a point cleared)
    int32_t x, y;   // kHandicap: x the number of stones
  };

  // Starts afresh from `board`: no step, no copy.
  void reset(stonerec::Board board);
  void load(std::string_view file, std::string_view until);
  // Lays `step` on board_ and keeps it (and a copy when one is due).
  void lay(Step step);
  void undo();

  const std::string dir_;
  const size_t steps_per_copy_;
  stonerec::Board board_{19};
  std::vector<Step> steps_;  // since the last reset, in order
  // (steps laid, the board after them): the board at the last reset first,
  // then one every steps_per_copy_ steps.
  std::vector<std::pair<size_t, stonerec::Board>> copies_;
};

// Reads "b", "black", "w", "white" in any case: 1, -1, or 0 for anything else.
int ColourOf(std::string_view text);

}  // namespace botwire::regress

#endif  // BOTWIRE_REGRESS_POSITION_H_
