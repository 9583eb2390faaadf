// The demo engine's side of the Go Text Protocol, version 2: one command
// line in, one reply out. Input and output are the caller's business (see
// main.cc), so that tests can drive the engine directly.
//
// A command line is read as GTP asks: control characters other than tab
// are dropped, tabs are spaces, everything from "#" on is a comment, and a
// line with nothing left needs no answer. An optional numeric id comes
// first and is repeated in the answer. Answers are "=ID TEXT\n\n" or
// "?ID MESSAGE\n\n" (the id and its text may be empty). No input ends the
// engine except "quit".
//
// genmove and kgs-genmove_cleanup never choose a move that gives a
// whole-board position the game has held before: after any move played or
// generated, or the handicap set-up, since the last boardsize or
// clear_board. When every move would, they pass. A "play" of such a move
// is accepted all the same.
//
// With a clock (time_settings, kgs-time_settings, time_left), a genmove
// searches within the time its clock gives it (time_budget.h): fewer
// playouts when short of time, never more than the settings say. Without
// one, every genmove runs all its playouts and is deterministic for a seed.
//
// Not thread-safe: one thread at a time.
#ifndef ENGINES_DEMO_GTP_ENGINE_H_
#define ENGINES_DEMO_GTP_ENGINE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engines/demo/board.h"
#include "engines/demo/position_history.h"
#include "engines/demo/rng.h"
#include "engines/demo/search.h"
#include "engines/demo/time_budget.h"

namespace engines::demo {

struct EngineSettings {
  int playouts = 3000;        // search iterations per genmove
  double resign_below = 0.1;  // see SearchSettings; 0 never resigns
  uint64_t seed = 1;          // the playouts' random sequence
};

class GtpEngine {
 public:
  struct Reply {
    std::string analysis;  // standard-error text, to be written first
    std::string answer;    // the whole answer; empty when none is due
    bool quit = false;     // the engine should end after the answer
  };

  explicit GtpEngine(const EngineSettings& settings);

  // Handles one command line, without its line feed (a trailing carriage
  // return is dropped like any control character). Never fails: every
  // problem is a "?" answer.
  Reply Handle(std::string_view line);

  const Board& board() const { return board_; }

 private:
  using Args = std::span<const std::string_view>;
  // A handler fills `text` with the answer text, or with the error message
  // and returns false. It may write analysis into `reply`.
  using Handler = bool (GtpEngine::*)(Args args, std::string* text, Reply* reply);
  struct Command {
    std::string_view name;
    Handler handler;
  };
  static std::span<const Command> Commands();

  bool ProtocolVersion(Args args, std::string* text, Reply* reply);
  bool Name(Args args, std::string* text, Reply* reply);
  bool Version(Args args, std::string* text, Reply* reply);
  bool KnownCommand(Args args, std::string* text, Reply* reply);
  bool ListCommands(Args args, std::string* text, Reply* reply);
  bool BoardSize(Args args, std::string* text, Reply* reply);
  bool ClearBoard(Args args, std::string* text, Reply* reply);
  bool Komi(Args args, std::string* text, Reply* reply);
  bool Play(Args args, std::string* text, Reply* reply);
  bool GenMove(Args args, std::string* text, Reply* reply);
  // genmove for the clean-up phase: where the search would pass, a move
  // that takes a dead string of the opponent's off instead (CleanupMove),
  // until none is left that can be taken.
  bool GenMoveCleanup(Args args, std::string* text, Reply* reply);
  // Both genmoves: search, write the analysis, play the move.
  bool Generate(Args args, bool cleanup, std::string* text, Reply* reply);
  // The clock (time_budget.h): a move then searches at most its budget,
  // and never more than the settings' playouts.
  bool TimeSettings(Args args, std::string* text, Reply* reply);
  bool KgsTimeSettings(Args args, std::string* text, Reply* reply);
  bool TimeLeft(Args args, std::string* text, Reply* reply);
  bool ShowBoard(Args args, std::string* text, Reply* reply);
  bool FinalScore(Args args, std::string* text, Reply* reply);
  // "alive", "dead" or "seki" (JudgeStrings, with the engine's seed, so
  // that a position is judged the same each time): one line per string of
  // that status, its vertices separated by spaces; empty when none.
  bool FinalStatusList(Args args, std::string* text, Reply* reply);
  // The handicap commands: on an empty board only, Black stones placed
  // without a move of White's between them.
  bool FixedHandicap(Args args, std::string* text, Reply* reply);
  bool PlaceFreeHandicap(Args args, std::string* text, Reply* reply);
  bool SetFreeHandicap(Args args, std::string* text, Reply* reply);
  // Places the (column, row) points as Black stones; the answer is their
  // vertices.
  bool PlaceHandicap(const std::vector<std::pair<int, int>>& points, std::string* text);
  bool BoardEmpty() const;
  bool Quit(Args args, std::string* text, Reply* reply);

  // Notes a move just made on board_ (a pass too).
  void Played(int point);

  EngineSettings settings_;
  Rng rng_;
  Board board_;
  PositionHistory history_;  // board_ last
  double komi_ = 7.5;
  int passes_ = 0;  // passes played in a row just now, at most 2
  TimeBudget time_;
};

}  // namespace engines::demo

#endif  // ENGINES_DEMO_GTP_ENGINE_H_
