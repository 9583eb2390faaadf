// One game of a match, from the start of its engines to their end.
//
// Every game starts fresh engines (the two players and the referee, if the
// match has one) and ends them in order when it is over, whatever happened:
// no engine outlives its game, and nothing one game did to an engine can
// reach the next. The game then goes:
//
//   1. "name" and "version" to each engine (Player::Start);
//   2. "boardsize", "clear_board", "komi" and, with a handicap,
//      "fixed_handicap N" to each engine;
//   3. the opening, if any: each set-up stone and move of its main line as
//      "play" to each engine;
//   4. moves: "genmove" to the side to move, then "play" of its answer to
//      the referee (if any) and to the other player, until it ends.
//
// How a game ends (its result, the reason as outcome.h names it, and the
// detail: the command and the engine's own text, e.g. "genmove B: exit
// status 1"):
//   - the mover answers "resign": the other side wins (B+R / W+R);
//   - two passes in a row: "final_score" to the referee, or else to both
//     players; with both, the scores are compared after reading (winner and
//     margin): the same score is the result, different ones give "?"
//     (scores disagree), and a failed or unreadable score "?" (no score);
//     a score of 0 is a draw ("0");
//   - an illegal move: the mover loses (B+F / W+F). With a referee, its
//     refusal of the "play" alone decides, and a player that then refuses
//     the move the referee took is at fault itself (engine error); without
//     one, the other player's refusal decides. An answer that names no
//     point of the board is illegal too;
//   - the mover's genmove takes longer than the move time: it loses on time
//     (B+T / W+T);
//   - a player answers any command with an error, or its process ends: the
//     other side wins (B+F / W+F; engine error, engine ended);
//   - an engine refuses a set-up stone or move of the opening: Void
//     (opening refused);
//   - the referee fails in any other way: Void (referee error);
//   - the moves on the board (the opening's included) reach the limit:
//     Void (move limit);
//   - the match stops: Void (interrupted), before anything else.
// Only genmove has a deadline (the move time); other commands wait for
// their answer, which a stop always cuts short.
#ifndef BOTWIRE_MATCH_GAME_H_
#define BOTWIRE_MATCH_GAME_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "botwire/gtpcommand/error.h"
#include "botwire/gtpsession.h"
#include "botwire/match/live_engines.h"
#include "botwire/match/outcome.h"
#include "stonerec/sgfwriter.h"

namespace botwire::match {

// What a game is to be.
struct GameSetup {
  int64_t game = 1;             // its number in the match
  std::string black, white;     // command lines of the players
  int64_t black_engine = 1;     // which of the match's engines plays Black (1 or 2)
  std::string referee;          // empty: none
  int64_t size = 19;
  double komi = 7.5;
  int64_t handicap = 0;
  int64_t max_moves = 0;  // 0: no limit
  std::chrono::milliseconds move_time{0};  // 0: none
  // The opening to start from, or null; it outlives the game.
  const stonerec::GameRecord* opening = nullptr;
  SessionOptions session;
  std::string log_dir;  // -log-dir: the engines' logs go there; empty: none
  std::string application;  // the records' AP, "name:version"
};

// A game that was played: its outcome (with record left empty: the caller
// writes the record and fills it in) and its record.
struct PlayedGame {
  GameOutcome outcome;
  stonerec::GameRecord record;
};

// Plays the game `setup` describes with engines added to `live` while they
// run. Returns ok with the game in *played, also when the game ended as
// interrupted; or, when an engine cannot be started (while the match is not
// stopping), Player::Start's error, after ending the engines already
// started. Caller's flow; games on different threads are independent.
gtpcommand::Error PlayGame(const GameSetup& setup, LiveEngines* live, PlayedGame* played);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_GAME_H_
