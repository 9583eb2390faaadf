// Who plays whom in which game: the engines of a match or tournament, its
// pairings, and the place of every game number among them.
//
// A match of two engines (-black, -white) has one pairing, engine 1 against
// engine 2. A tournament (-engine NAME=CMD, repeated) numbers its engines
// 1, 2, ... in the order given; a round robin pairs every engine with every
// later one (1-2, 1-3, ..., 2-3, ...), a gauntlet pairs engine 1 with each
// of the others (1-2, 1-3, ...). -games N is the number of games of each
// pairing.
//
// Games come in units: a pair of games when the match plays each opening
// twice with colours swapped (-openings with alternating colours, which a
// tournament always has), else single games. Game numbers are global and
// interleave the pairings unit by unit, so that a tournament cut short has
// played every pairing about equally:
//   unit U = s * P + p        (s the unit's place within its pairing,
//                              p the pairing's index, P pairings)
//   game   = U * size + o + 1 (o the game's place within its unit)
// With N odd and pairs, the last unit of each pairing has one game; its
// second number is no game. A match of two engines keeps the numbering of
// single games it always had (game k is the pairing's k-th game).
//
// Shards take whole units: shard I of N holds the units U with
// (U + 1) mod N = I (for single games, the games k with k mod N = I).
//
// Colours: within a pairing the first engine is Black in its even-placed
// games (0, 2, ...) and White in the others when colours alternate; always
// Black when they do not (a two-engine match without -alternate).
//
// A plain value, made from the options once; any thread may read it.
#ifndef BOTWIRE_MATCH_PLAN_H_
#define BOTWIRE_MATCH_PLAN_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/match/options.h"

namespace botwire::match {

struct PlanEngine {
  int64_t number = 0;   // 1, 2, ...: EngineSide::engine
  std::string name;     // the tournament's NAME; empty in a two-engine match
  std::string command;  // its command line
};

struct PlannedGame {
  int64_t pairing = 0;  // index into MatchPlan::pairings()
  int64_t index = 0;    // its place among its pairing's games, from 0
  int64_t black = 0;    // engine numbers
  int64_t white = 0;
};

class MatchPlan {
 public:
  struct Pairing {
    int64_t a = 0;  // engine numbers, a < b; the statistics are a's
    int64_t b = 0;
  };

  explicit MatchPlan(const MatchOptions& options);

  const std::vector<PlanEngine>& engines() const { return engines_; }
  const std::vector<Pairing>& pairings() const { return pairings_; }
  bool tournament() const { return tournament_; }
  // Whether games come in pairs of one opening, colours swapped.
  bool paired() const { return unit_ == 2; }
  int64_t unit_size() const { return unit_; }
  int64_t games_per_pairing() const { return per_pairing_; }
  int64_t units() const { return units_; }  // in the whole match

  // The largest game number any game can have (0: no games).
  int64_t LastGame() const;
  // The place of game `game`; false when no game has that number.
  bool Locate(int64_t game, PlannedGame* planned) const;
  // The unit of game `game` (from 0), and the first game of unit `unit`.
  int64_t UnitOf(int64_t game) const { return (game - 1) / unit_; }
  int64_t FirstGameOf(int64_t unit) const { return unit * unit_ + 1; }

 private:
  std::vector<PlanEngine> engines_;
  std::vector<Pairing> pairings_;
  bool tournament_ = false;
  bool alternate_ = false;
  int64_t unit_ = 1;
  int64_t per_pairing_ = 0;
  int64_t units_ = 0;  // pairings x units per pairing
};


// Which game numbers the match of a results file's settings line (without
// its line feed) plays, as its plan numbers them: a results::GameNumbersOf.
// What it cannot read of the line is read as its default; a line that is
// no JSON object plays no game. Pure; any thread.
std::function<bool(int64_t)> PlannedGameNumbers(std::string_view settings_line);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_PLAN_H_
