// Time controls: the -time setting, what GTP tells engines of it, and the
// clock a match keeps for each player.
//
// One syntax for the four systems Go servers and engines use:
//   10m           absolute: main time only
//   5m+10s        Fischer: main time, and 10 s added after each move
//   10m+5x30s     Japanese byo-yomi: main time, then 5 periods of 30 s
//   10m+25/5m     Canadian: main time, then 25 stones in each 5 minutes
//   0+1x2s        2 s per move
// A time is one or more pieces of a whole number and a unit ("h", "m",
// "s": "1h30m", "90s"), or "0" for no main time. GTP tells engines whole
// seconds, so every time is a whole number of seconds.
//
// All functions are pure and may be called from any thread; a GameClock is
// a plain value used by its game's flow.
#ifndef BOTWIRE_MATCH_GAME_TIME_CONTROL_H_
#define BOTWIRE_MATCH_GAME_TIME_CONTROL_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace botwire::match::game {

struct TimeControl {
  enum class Kind { kNone, kAbsolute, kByoYomi, kCanadian, kFischer };
  Kind kind = Kind::kNone;
  int64_t main_seconds = 0;
  int64_t periods = 0;         // byo-yomi: the number of periods
  int64_t period_seconds = 0;  // byo-yomi: one period; Canadian: one block
  int64_t stones = 0;          // Canadian: the stones of one block
  int64_t increment_seconds = 0;  // Fischer: added after each move
  bool operator==(const TimeControl&) const = default;
};

// Reads a -time value. False with *error set, e.g.
//   want main time, then +INCREMENT, +PERIODSxTIME or +STONES/TIME, such as ...
//   times are whole seconds: "1.5s"
//   absolute time needs a main time above 0
//   a Fischer clock needs a main time above 0
// Times are at most 30 days, periods and stones 1 to 1000.
bool ParseTimeControl(std::string_view text, TimeControl* out, std::string* error);

// The value as the settings line and the usage show it, in the syntax
// above with seconds as the unit ("600s+5x30s", "0s+25/300s", "300s+10s");
// "" for none.
std::string TimeControlText(const TimeControl& tc);

// GTP 2's "time_settings MAIN PERIOD STONES": absolute is "M 0 0",
// Canadian exact, Fischer "M 0 0" too (GTP has no increment: the engine
// sees an absolute clock that time_left tops up after each move), and
// Japanese byo-yomi, which GTP 2 cannot say, "M P 1": an approximation
// that tells the engine of one period. Never a period time
// with 0 stones, which GTP reads as no limit. "" for none.
std::string TimeSettingsCommand(const TimeControl& tc);

// KGS's exact form, for engines that list "kgs-time_settings":
// "kgs-time_settings absolute M", "... byoyomi M P N", "... canadian M P S";
// Fischer as absolute, as above; "kgs-time_settings none" for none.
std::string KgsTimeSettingsCommand(const TimeControl& tc);

// How a player hears its clock, as its answer to list_commands shows:
//   kKgs     it lists kgs-time_settings: told in KGS's form
//   kGtp     it lists time_settings (and not the former): GTP 2's form
//   kUntold  it lists neither: it is told nothing, neither the set-up nor
//            time_left, and the match keeps and charges its clock all the
//            same.
enum class TimeForm { kGtp, kKgs, kUntold };
TimeForm TimeFormOf(std::string_view list_commands);

// The command that tells a player the time control at set-up: GTP 2's
// time_settings, or kgs-time_settings for kKgs; "" when the game has no
// clock or for kUntold.
std::string TimeSetupCommand(const TimeControl& tc, TimeForm form);

// The record's root properties: TM (the main time in seconds) and OT (the
// overtime: "5x30 byo-yomi", "25/300 Canadian", "10s fischer"; "" for
// none).
std::string RecordMainTime(const TimeControl& tc);
std::string RecordOvertime(const TimeControl& tc);

// One player's clock. It is charged with the time of each move as the
// match measured it (from the write of genmove to the read of its answer):
//   - main time runs down first; a move that outlasts it goes on into the
//     overtime (a clock without main time starts in it);
//   - byo-yomi: a move that takes no longer than a period keeps it; each
//     period a move outlasts is lost; the last period lost loses the game;
//   - Canadian: each block of `stones` moves must be played within the
//     block's time; the block starts afresh after its last stone (a move
//     that outlasts main time is the block's first stone);
//   - absolute: main time running out loses;
//   - Fischer: as absolute, and a move that does not lose adds the
//     increment to the clock (there is no cap on what it may gather).
// A clock that runs out by no more than `margin` (-time-margin) does not
// lose: absolute and Fischer time may stand below zero by the margin over
// the whole game (the increment is added to what is left, below zero or
// not); in overtime a move may outlast its last period, or a block its
// time, by the margin (the period kept, the block at 0).
class GameClock {
 public:
  using Nanos = std::chrono::nanoseconds;

  explicit GameClock(const TimeControl& tc);

  // Charges a move that took `used`. False when it ran out beyond
  // `margin`: the player loses on time (the clock then stays as it was
  // charged, for the reason's text).
  bool Charge(Nanos used, Nanos margin);

  // The longest the next move may take before it loses, margin included
  // (what the match waits for genmove); zero for no time control.
  Nanos MoveLimit(Nanos margin) const;

  // "time_left COLOUR SECONDS STONES" for the player of `colour` ("B" or
  // "W"): in main time the whole seconds left and 0 (GTP 2's main time;
  // for Fischer the time on the clock now, every increment included); in
  // overtime the current period's whole seconds and, for Canadian, the
  // stones left in the block; for byo-yomi 1 (as time_settings M P 1 told
  // it) or, after kgs-time_settings (`kgs`), the periods left. Seconds are
  // rounded down. "" for no time control.
  std::string TimeLeftCommand(std::string_view colour, bool kgs) const;

  // For the record after a move: BL/WL, the seconds left (main time, for
  // Fischer with the move's increment, or the current period or block)
  // with up to 3 decimals; OB/OW in overtime,
  // the periods left (byo-yomi) or the stones left in the block
  // (Canadian), "" in main time.
  std::string RecordTimeLeft() const;
  std::string RecordOvertimeLeft() const;

  // A short account for a loss on time's reason and the results:
  // "main 0s, periods 0 of 5", "main 0s, block 3 stones in 0s", "main 0s".
  std::string Describe() const;

  bool InOvertime() const { return overtime_; }
  Nanos main_left() const { return main_left_; }
  int64_t periods_left() const { return periods_left_; }
  int64_t stones_left() const { return stones_left_; }
  Nanos period_left() const { return period_left_; }
  Nanos used() const { return used_; }

 private:
  const TimeControl tc_;
  Nanos main_left_{0};
  bool overtime_ = false;
  int64_t periods_left_ = 0;  // byo-yomi
  int64_t stones_left_ = 0;   // Canadian: stones left in the block
  Nanos period_left_{0};      // byo-yomi: a whole period; Canadian: the block's time left
  Nanos used_{0};             // every move charged, in all
};

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_TIME_CONTROL_H_
