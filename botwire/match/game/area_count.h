// The count of a finished game on the match's own board: each colour's
// stones plus the empty points of every region that borders that colour
// only (area scoring), once the stones taken as dead are off the board.
//
// The board is stonerec's (1 Black, -1 White); points are board points
// (rules.h). Pure; any thread.
#ifndef BOTWIRE_MATCH_GAME_AREA_COUNT_H_
#define BOTWIRE_MATCH_GAME_AREA_COUNT_H_

#include <cstdint>
#include <vector>

#include "botwire/match/game/outcome.h"
#include "botwire/match/game/rules.h"
#include "stonerec/board.h"
#include "stonerec/sgfwriter.h"

namespace botwire::match::game {

struct AreaCount {
  int64_t black = 0, white = 0;  // each colour's area, before komi
  Score score;                   // with komi and the handicap's points
  // The points of each colour's area that hold none of its stones (the
  // empty points and the dead stones' points), colour 1 or -1, for the
  // record's TB / TW; in row-major order from the top left.
  std::vector<stonerec::RecordStone> territory;
};

// Counts `board` with the stones on `dead` taken off (a point of `dead`
// without a stone changes nothing). The score is Black's area less
// White's, less komi, and under the chinese rules less one point for each
// of the game's `handicap` stones (White's compensation, as GNU Go counts
// it); tromp-taylor gives none.
AreaCount CountArea(const stonerec::Board& board, const std::vector<Point>& dead,
                    const GameRules& rules, int64_t handicap);

// The points of `listed` that hold a stone on `board`: stones an engine
// listed as dead that a count of the stones as they stand takes as alive.
std::vector<Point> StonesStanding(const stonerec::Board& board, const std::vector<Point>& listed);

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_AREA_COUNT_H_
