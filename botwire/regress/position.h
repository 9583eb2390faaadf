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
// an empty board of its size (19).
//
// A plain value used by one flow (the file's run).
#ifndef BOTWIRE_REGRESS_POSITION_H_
#define BOTWIRE_REGRESS_POSITION_H_

#include <string>
#include <string_view>
#include <vector>

#include "stonerec/board.h"

namespace botwire::regress {

class PositionTracker {
 public:
  // `dir` is where "loadsgf" file names are read from.
  explicit PositionTracker(std::string dir);

  // Follows one command; `answer` is the text of its "=" answer (empty
  // when it had none or failed).
  void Apply(std::string_view command, std::string_view answer);

  const stonerec::Board& board() const { return board_; }

 private:
  void load(std::string_view file, std::string_view until);
  void lay(int colour, int64_t x, int64_t y);

  const std::string dir_;
  stonerec::Board board_{19};
  std::vector<stonerec::Board> history_;  // boards before each move, for undo
};

// Reads "b", "black", "w", "white" in any case: 1, -1, or 0 for anything else.
int ColourOf(std::string_view text);

}  // namespace botwire::regress

#endif  // BOTWIRE_REGRESS_POSITION_H_
