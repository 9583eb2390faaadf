// How a game that ended in two passes is settled without a referee, from
// the board and what the players said of it: their dead stones
// (final_status_list dead) and their scores (final_score). The game's flow
// (game.h) asks the questions and picks the step; these say what each
// step's answers come to.
//
// Points are board points (rules.h). Pure; any thread.
#ifndef BOTWIRE_MATCH_GAME_SCORING_H_
#define BOTWIRE_MATCH_GAME_SCORING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "botwire/match/game/area_count.h"
#include "botwire/match/game/outcome.h"
#include "botwire/match/game/rules.h"
#include "stonerec/board.h"
#include "stonerec/sgfwriter.h"

namespace botwire::match::game {

// A player's answer to "final_status_list dead".
struct DeadList {
  bool read = false;          // the answer reads as points of the board
  std::vector<Point> points;  // when read: sorted (ReadPointList)
  std::string text;           // as details show it: the points, "none", "? TEXT" for a
                              // refusal, or the answer that did not read
};

// Reads an answer to "final_status_list dead": `refused` for an error
// answer (its text then "? TEXT").
DeadList ReadDeadList(bool refused, const std::string& answer, int64_t size);

// A player's answer to "final_score".
struct EngineScore {
  bool read = false;  // the answer reads as a score (ReadScore)
  Score score;
  std::string text;   // as details show it: the answer, or "? TEXT" for a refusal
};

// What settles the game: the outcome's result, winner, reason, detail and
// warning, and when the board's count gave or backed it, that count's
// territory and dead stones for the record (game.h).
struct Verdict {
  std::string result;
  int64_t winner = 0;
  Reason reason = Reason::kNoScore;
  std::string detail, warning;
  std::vector<stonerec::RecordStone> territory;
  std::vector<Point> dead;
};

// The board as a game is counted: its stones, its rules and the handicap
// stones placed (area_count.h).
struct CountedBoard {
  const stonerec::Board& board;
  const GameRules& rules;
  int64_t handicap = 0;
};

// Whether both players listed dead stones, the same ones.
bool ListsAgree(const DeadList& black, const DeadList& white);

// The count without `dead`, with `reason` and no detail.
Verdict CountWithout(const CountedBoard& at, const std::vector<Point>& dead, Reason reason);

// The count of the stones as they stand, with `reason`; each stone a
// player listed as dead that still stands is told in the detail and the
// warning ("counted alive, listed as dead by White: G7", "; " between the
// players).
Verdict CountStanding(const CountedBoard& at, const DeadList& black, const DeadList& white,
                      Reason reason);

// The players' final_score, as game.h's step 3 says: the same score
// (score), the same winner (same winner, "B+" / "W+"), of different winners
// the one score the board's count with its player's own dead stones backs
// (one score agrees with the board), one score the count with its dead
// stones backs (score and area count); "?" for the rest (scores disagree,
// score against area count, no score), the scores and lists in the
// detail.
Verdict SettleByScores(const CountedBoard& at, const DeadList& black_dead,
                       const DeadList& white_dead, const EngineScore& black,
                       const EngineScore& white);

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_SCORING_H_
