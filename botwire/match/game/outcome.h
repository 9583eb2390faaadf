// What one game of a match leaves behind: who played which colour, how it
// ended, and how long the engines thought. The results file holds one of
// these per line (results.h), the summary adds them up (summary.h).
#ifndef BOTWIRE_MATCH_GAME_OUTCOME_H_
#define BOTWIRE_MATCH_GAME_OUTCOME_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace botwire::match::game {

// Why a game ended. The texts (ReasonText) are what the results file and
// the progress lines show.
enum class Reason {
  kResignation,     // "resignation": the mover resigned
  // Two passes: what gave the result.
  kScore,           // "score": both players' final_score, the same
  kSameWinner,      // "same winner": both name the winner, with other margins (B+ / W+)
  kScoreAndArea,    // "score and area count": one player scores, the board's count agrees
  kRefereeScore,    // "referee score": the referee's final_score
  kAreaCount,       // "area count": -scorer area, the board's count with komi of the
                    // stones as they stand
  kDeadAgreed,      // "area count, dead stones agreed": both players listed the same
                    // dead stones, and the board's count without them
  kAfterCleanup,    // "area count after clean-up": the count after a clean-up phase,
                    // every stone alive
  kOneScoreAgrees,  // "one score agrees with the board": the players name different
                    // winners, and one's score names the winner its dead list gives
  kScoresDisagree,  // "scores disagree": the players name different winners (?)
  kScoreAgainstArea,  // "score against area count": one player scores, the board's
                      // count names another winner (?)
  kNoScore,         // "no score": no usable score at all (?)
  // Moves the match's board refuses (without a referee), the mover loses (F).
  kOccupied,        // "occupied point"
  kSuicide,         // "suicide"
  kKo,              // "ko"
  kSuperko,         // "superko"
  kOffBoard,        // "off the board": a vertex beyond the board's size
  kUnreadableMove,  // "unreadable move": a genmove answer that is no move
  kIllegalMove,     // "illegal move": the referee refused the move (F)
  kRefusedLegalMove,  // "refused a legal move": a player refused a move the board or
                      // the referee took (F)
  kBadHandicap,     // "bad handicap": place_free_handicap placed no valid stones (F)
  kTime,            // "time": the mover's genmove took too long (T)
  kEngineError,     // "engine error": an engine answered with an error (F)
  kEngineEnded,     // "engine ended": an engine process ended (F)
  kNoAnswer,        // "no answer": a command other than genmove timed out, or a
                    // genmove without a clock or move time passed the guard (F)
  kOutputEnded,     // "output ended": an engine closed its standard output (F)
  kBadAnswer,       // "bad answer": an answer the session cannot read (F)
  kMoveLimit,       // "move limit": -max-moves reached (Void)
  kInterrupted,     // "interrupted": the match was stopped (Void)
  kRefereeError,    // "referee error": the referee failed (Void)
  kSetupRefused,    // "set-up refused": an engine refused a set-up command (Void)
  kOpeningRefused,  // "opening refused": an opening move was refused (Void)
  kHandicapDiffers,  // "handicap placement differs": an engine placed the fixed
                     // handicap elsewhere and refused the board's stones (Void)
};

// Whether the reason is an engine's failure to speak GTP at all (an error
// answer, its end, no answer, a closed output, an unreadable answer).
bool IsEngineFault(Reason reason);

// Whether a game that ended so is a refused set-up (an opening's and a
// handicap placement's included): three in a row stop the match.
bool IsSetupRefusal(Reason reason);

std::string_view ReasonText(Reason reason);
// The reason of `text`; false when it names none.
bool ReasonOfText(std::string_view text, Reason* reason);

// The most engines one match has (a tournament's -engine list; options.h
// refuses more): the statistics tell apart this many (the ratings' fit
// costs the cube of their number, tally.h).
inline constexpr int64_t kMaxMatchEngines = 256;

// One engine of a game: which of the match's engines it is, and what it
// says it is.
struct EngineSide {
  int64_t engine = 0;   // 1: the -black engine, 2: the -white engine; a
                        // tournament's engines are 1, 2, ... in -engine
                        // order, up to kMaxMatchEngines
  std::string command;  // its command line
  std::string name;     // its answer to "name" ("" when it gave none)
  std::string version;  // its answer to "version"
  int64_t genmoves = 0;           // moves it was asked for and answered
  double move_seconds_mean = 0;   // over those moves
  double move_seconds_max = 0;
  std::string alias;  // its -engine NAME; empty in a match of two engines
  // CPU seconds of its process (and the children it waited for) over the
  // game, and the part of them spent in its genmoves.
  double cpu_seconds = 0;
  double move_cpu_seconds = 0;
  // With a time control: the time its clock was charged, and at the end
  // the seconds left (main time, or the current period or block) and the
  // clock's account (GameClock::Describe).
  bool timed = false;
  double time_used = 0;
  double time_left = 0;
  std::string clock{};
  // Its own clock (-engine-time, time odds) as TimeControlText writes it;
  // empty when it played by the match's.
  std::string own_time{};
};

// How an engine is named in records and tables: its -engine NAME when it
// has one; else its name and version ("demo 1.0"), its name alone when it gave no version, or its command line
// when it gave no name. Pure; any thread.
std::string EngineName(const EngineSide& side);

// How engine `side` is called in tables and progress lines: its number and
// its EngineName as ShownText shows it ("1 demo 1.0").
std::string EngineLabel(const EngineSide& side);

struct GameOutcome {
  int64_t game = 0;  // 1, 2, ...
  EngineSide black, white;
  std::string referee_command;  // empty: no referee
  std::string referee_name, referee_version;
  // The record's RE: "B+R", "W+3.5", "B+T", "W+F", "0", "Void", "?".
  std::string result;
  int64_t winner = 0;  // 1 Black, -1 White, 0 none (draw, Void, ?)
  Reason reason = Reason::kInterrupted;
  std::string detail;  // the engine's text behind the reason, if any
  // What the terminal shows beside the score of a game whose result may
  // mislead ("counted alive, listed as dead by White: G7"); empty: nothing.
  // The detail holds it too; the results file keeps only the detail.
  std::string warning;
  int64_t moves = 0;   // moves on the board at the end, opening included
  // The hash of the game's set-up and moves (records.h MoveSequenceHash),
  // so that a game that repeats an earlier one move for move shows; 0:
  // not known.
  uint64_t moves_hash = 0;
  std::string started;  // when the game started, in UTC: "YYYY-MM-DDTHH:MM:SSZ"
  double seconds = 0;   // how long the game took
  std::string record;   // path of its SGF record; empty: none written
  // With a sequential test, the test after this game when the game
  // completed one of its samples: its LLR and its state ("continue", "H0",
  // "H1"); empty state: not told.
  std::string sprt_state;
  double sprt_llr = 0;
  // In a tournament, which pairing the game belongs to (1, 2, ... in the
  // order of plan.h); 0 in a match of two engines.
  int64_t pairing = 0;
};

// A final score: the winner (1 Black, -1 White, 0 a draw) and the margin.
struct Score {
  int64_t winner = 0;
  double margin = 0;  // 0 for a draw, else above 0
  bool operator==(const Score&) const = default;
};

// The result texts of the records and the results lines (GameOutcome's
// result). Pure; any thread.
//
// The result of a score: "B+3.5", "W+12", "0"; the margin in its shortest
// decimal form.
std::string ScoreResult(const Score& score);
// The result of a win that no score decides: "B+" or "W+" and `how` ("R"
// resignation, "T" time, "F" forfeit).
std::string WinResult(int64_t winner, std::string_view how);

// The shortest decimal that reads back as `value` ("7.5", "0.25", "12"),
// as the match writes komi, margins and win rates. Pure; any thread.
std::string ShortestDecimal(double value);

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_OUTCOME_H_
