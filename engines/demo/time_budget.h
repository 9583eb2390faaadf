// The demo engine's clock as GTP tells it, and the time it gives a move.
//
// time_settings MAIN PERIOD STONES (GTP 2) and kgs-time_settings (KGS's
// none / absolute MAIN / byoyomi MAIN PERIOD PERIODS / canadian MAIN
// PERIOD STONES) set the system; time_left COLOUR TIME STONES tells one
// colour's clock before its move: TIME seconds of main time when STONES is
// 0, else the overtime: TIME seconds for STONES stones (GTP 2 and KGS's
// Canadian), or TIME seconds of the current period with STONES periods
// left (KGS's byo-yomi).
//
// A move gets, in main time, the main time left over the moves the game
// may still ask of this colour (ExpectedMovesLeft), plus half of what
// the overtime gives one move; in overtime, half of what it gives one move
// (TIME / STONES, or TIME for byo-yomi periods), so that the answer is in
// well before the period ends. Without a clock, or with one GTP reads as
// no limit (a period with 0 stones), a move has no budget.
//
// A plain value, not thread-safe; its functions are pure.
#ifndef ENGINES_DEMO_TIME_BUDGET_H_
#define ENGINES_DEMO_TIME_BUDGET_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engines/demo/board.h"

namespace engines::demo {

class TimeBudget {
 public:
  using Seconds = std::chrono::duration<double>;

  // The commands' arguments, without the command's name. False, with
  // nothing changed, for arguments that are not of the command's form:
  // non-negative whole numbers, and for KGS one of its four systems.
  bool Settings(std::span<const std::string_view> args);
  bool KgsSettings(std::span<const std::string_view> args);
  bool TimeLeft(std::span<const std::string_view> args);

  // The time the next move of `color` may take on a board of `empty`
  // empty points; nothing when it has no limit. Before any time_left for
  // that colour since the last settings, its clock is taken as it starts.
  std::optional<Seconds> ForMove(Color color, int empty) const;

  // The moves a colour may still be asked for: a third of the empty
  // points, at least 10.
  static int ExpectedMovesLeft(int empty);

 private:
  enum class System { kNone, kAbsolute, kByoYomi, kCanadian };
  struct Left {
    bool told = false;
    int64_t time = 0;
    int64_t stones = 0;
  };

  // What one move of overtime may take at most: a period, or a block's
  // time over its stones; 0 for none.
  double OvertimeMove() const;

  System system_ = System::kNone;
  int64_t main_ = 0;
  int64_t period_ = 0;
  int64_t stones_ = 0;  // Canadian: stones per block; byo-yomi: 1
  bool kgs_byo_yomi_ = false;  // time_left's STONES counts periods
  Left black_, white_;
};

}  // namespace engines::demo

#endif  // ENGINES_DEMO_TIME_BUDGET_H_
