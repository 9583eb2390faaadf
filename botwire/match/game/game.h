// One game of a match, from the start of its engines to their end.
//
// Every game starts fresh engines (the two players and the referee, if the
// match has one) and ends them in order when it is over, whatever happened:
// no engine outlives its game, and nothing one game did to an engine can
// reach the next. The game then goes:
//
//   1. "name" and "version" to each engine (Player::Introduce);
//   2. the set-up (SetupCommands: "boardsize", "clear_board", "komi" and,
//      with a fixed handicap, "fixed_handicap N") to each engine; an engine
//      whose answer to fixed_handicap names other points than the board's
//      (compared as sets; an empty answer names none) is then told
//      "clear_board", "komi" and "set_free_handicap" with the board's
//      stones, so that every engine plays the same position; and with
//      -time the time control to each player (time_settings, or
//      kgs-time_settings to an engine that lists it; nothing to one that
//      lists neither, whose clock is kept all the same); with a
//      free handicap, "place_free_handicap N" to Black, and
//      "set_free_handicap" with the vertices it answered to White and the
//      referee; then each player's own commands (PlayerSetup::gtp, Black's
//      first), in order;
//   3. the opening, if any: each set-up stone and move of its main line as
//      "play" to each engine; the record keeps its nodes with their
//      comments (the one where it ends says so, openings.h);
//   4. moves: with -time "time_left" to the side to move when it is told
//      its time (a refusal is no fault), "genmove" to it, then "play" of
//      its answer to the referee (if any) and to the other player, until
//      it ends. The record keeps TM and OT in its root, and each move the
//      mover's time left (BL / WL, and in overtime OB / OW).
// The match keeps a board of its own (stonerec::Board under the game's
// rules) with the handicap stones, the opening and every move on it.
//
// Every command has a deadline (player.h). The record names the rules
// (RU: Chinese or Tromp-Taylor). How a game ends (its result, the
// reason as outcome.h names it, and the detail: the command and the
// engine's own text, e.g. "genmove B: exit status 1"):
//   - the mover answers "resign": the other side wins (B+R / W+R);
//   - two passes in a row: the score. With a referee, its final_score
//     (referee score). Otherwise (scoring.h) the board's count
//     (area_count.h: komi and, under the chinese rules, a point to White
//     for each handicap stone) and the players, in this order:
//       1. both answer "final_status_list dead" with the same stones: the
//          count without them (area count, dead stones agreed). An agreed
//          empty list counts only when both players' final_score equal
//          that count; otherwise step 2.
//       2. both list kgs-genmove_cleanup (their list_commands, asked now):
//          a clean-up phase. Moves are asked with "kgs-genmove_cleanup",
//          and played, judged, timed and recorded as any move, until two
//          passes; then every stone counts as alive (area count after
//          clean-up). -max-moves no longer applies; the phase's own limit
//          (size * size moves) gives step 3, with the dead lists asked
//          again. Otherwise step 3.
//       3. both players' final_score: the same score stands (score); the
//          same winner with other margins gives "B+" or "W+" without a
//          margin (same winner); with different winners, the score of the
//          one player whose own dead list makes the board's count name its
//          winner stands (one score agrees with the board), else "?"
//          (scores disagree). When only one player gives a score it can
//          read, that score stands if the board's count with its dead list
//          names the same winner (score and area count), else "?" (score
//          against area count); no score at all is "?" (no score).
//     With -scorer area, step 3 is the count of the stones as they stand
//     instead (area count); under tromp-taylor, -scorer area is that count
//     at once. A refused final_status_list is no fault (the player has no
//     list); a count that takes as alive stones a player listed as dead
//     says so in the detail and the outcome's warning ("counted alive,
//     listed as dead by White: G7"). A "?" keeps both scores and both lists
//     in the detail. The record's last node then marks the territory of
//     the count the result came from (TB / TW) and names its dead stones
//     in its comment ("dead: G7"). A score of 0 is a draw ("0");
//   - a move that is no vertex (unreadable move) or beyond the board (off
//     the board): the mover loses (B+F / W+F);
//   - without a referee, a move the board refuses: the mover loses, with
//     the rule it broke (occupied point, suicide, ko, superko); a player
//     that refuses a move the board took loses (refused a legal move);
//   - with a referee, the referee alone judges: its refusal of the "play"
//     makes the mover lose (illegal move), and a player that then refuses
//     the move the referee took loses (refused a legal move);
//   - the mover's genmove takes longer than the move time: it loses on time
//     (B+T / W+T); without a move time and a clock, a genmove that passes
//     the guard (timing.h, 10 minutes) loses as a command not answered (no
//     answer, B+F / W+F);
//   - with -time, the mover's clock runs out beyond the margin (its answer
//     came too late, or none came before the clock's limit): it loses on
//     time (B+T / W+T), detail "genmove B: ran out of time (CLOCK)", CLOCK
//     as GameClock::Describe gives it;
//   - a player fails any command in another way: it is ended and the other
//     side wins (B+F / W+F): an error answer during play (engine error),
//     its end (engine ended), no answer in time (no answer), its standard
//     output closed (output ended), an answer that cannot be read (bad
//     answer);
//   - Black's answer to place_free_handicap holds fewer than 2 or more than
//     N vertices, a pass, a point off the board or a point twice: White
//     wins (W+F, bad handicap);
//   - any engine refuses a set-up command, the free handicap's included:
//     Void (set-up refused); a set-up stone or move of the opening: Void
//     (opening refused); the board's handicap stones, after it placed
//     others: Void (handicap placement differs, detail "White placed J9
//     D4, the board C3 K10; set_free_handicap C3 K10: TEXT");
//   - the referee fails in any other way: Void (referee error);
//   - the moves on the board (the opening's included) reach the limit:
//     Void (move limit);
//   - the match stops: Void (interrupted), before anything else.
//
// The flow. A game is a coroutine (task.h) over its players' links
// (engine_link.h): each command is one await, and the game's state lives
// in its frame, used by that flow alone; the start of each engine is an
// await too (on links of an event loop the process is started on a
// spawner thread while the loop serves other games). On ThreadLinks every
// await ends inside its call, so the game runs from start to end inside
// the call that starts it, on one thread; on links of an event loop it is
// suspended at each command and resumed by the reply on that loop's
// thread. A stop
// (LiveEngines::StopAll) reaches the game as kEngineEnded replies; it then
// ends its engines in order like any game.
#ifndef BOTWIRE_MATCH_GAME_GAME_H_
#define BOTWIRE_MATCH_GAME_GAME_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "botwire/gtpsession.h"
#include "botwire/supervise/engine_link.h"
#include "botwire/supervise/live_engines.h"
#include "botwire/match/game/outcome.h"
#include "botwire/match/game/player_setup.h"
#include "botwire/match/game/rules.h"
#include "botwire/match/game/time_control.h"
#include "botwire/match/game/timing.h"
#include "botwire/supervise/task.h"
#include "stonerec/sgfwriter.h"

namespace botwire::match::game {

// What a game is to be.
struct GameSetup {
  int64_t game = 1;             // its number in the match
  std::string black, white;     // command lines of the players
  int64_t black_engine = 1;     // which of the match's engines plays Black (1, 2, ...)
  int64_t white_engine = 2;     // and White
  std::string black_alias, white_alias;  // their -engine NAMEs; empty: none
  // Each player's own settings: its clock in place of timing.time (the
  // record's TM and OT then name the clocks only when both are the same,
  // and its root's comment says each one), the commands after its set-up,
  // its working directory and environment, and the name that replaces its
  // answer to "name" in the outcome and the record.
  PlayerSetup black_own, white_own;
  int64_t pairing = 0;          // the tournament's pairing (1, 2, ...); 0: none
  std::string referee;          // empty: none
  // How the players hear their clocks (preflight.h learns it).
  TimeForm black_time_form = TimeForm::kGtp, white_time_form = TimeForm::kGtp;
  GameRules rules;
  GameTiming timing;  // the deadlines and the clock
  // The opening to start from, or null; it outlives the game.
  const stonerec::GameRecord* opening = nullptr;
  SessionOptions session;
  std::string log_dir;  // -log-dir: the engines' logs go there; empty: none
  std::string log_run;  // what the logs' names start with: LogRunName (game_log.h)
  std::string application;  // the records' AP, "name:version"
  // Called, from the game's flow, with each note for the game's log: with
  // a referee, each move where the match's board would have judged
  // otherwise ("board: play B D4 would be refused: ko", "board: play B D4
  // would be legal"). Null: the notes are dropped. Must not block.
  std::function<void(std::string_view note)> log_note;
};

// A game that was played: its outcome (with record left empty: the caller
// writes the record and fills it in) and its record.
struct PlayedGame {
  GameOutcome outcome;
  stonerec::GameRecord record;
};

// Plays the game `setup` describes with engines started over `links` and
// added to `live` while they run. The task ends with ok and the game in
// *played, also when the game ended as interrupted; or, when an engine
// cannot be started (while the match is not stopping), with Player::
// Start's error, after ending the engines already started. `setup`,
// `live`, `links` and `played` must stay valid until the task has ended.
// The task runs in the flow that awaits it and is resumed by the links'
// callbacks (engine_link.h): with ThreadLinks it runs to its end inside the
// await, on one thread; games in different flows are independent.
supervise::Task<botwire::Error> PlayGame(const GameSetup& setup, supervise::LiveEngines* live,
                                         const supervise::LinkMaker& links, PlayedGame* played);

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_GAME_H_
