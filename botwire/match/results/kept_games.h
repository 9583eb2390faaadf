// What the match keeps of each game once its line is written: a compact
// entry of at most 64 bytes, enough for the summary table, for telling a
// copied line from a clashing one, and for deciding what a continued run
// still has to play. A match of 100,000 games keeps 6.4 MB of them.
//
// A GameList is a plain value: one thread at a time, or several readers
// when none changes it.
#ifndef BOTWIRE_MATCH_RESULTS_KEPT_GAMES_H_
#define BOTWIRE_MATCH_RESULTS_KEPT_GAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "botwire/match/game/outcome.h"

namespace botwire::match::results {

// How a game came out, as the table counts it.
enum class Verdict : uint8_t {
  kBlack,    // won by Black
  kWhite,    // won by White
  kDraw,     // result "0"
  kVoid,     // result "Void" (interrupted games among them)
  kUnknown,  // anything else: "?"
};

struct KeptGame {
  int64_t game = 0;
  uint64_t line_hash = 0;   // FNV-1a of its results line, line feed left out
  uint64_t moves_hash = 0;  // GameOutcome::moves_hash
  // Black's side first, then White's. engine: an index into the list's
  // engines. Counts beyond 2^32 - 1 stay there; times are seconds.
  uint16_t engine[2] = {0, 0};
  // The CPU time of its moves over their wall time, in 256ths (up to 255
  // times, more stays there).
  uint16_t move_cpu_ratio[2] = {0, 0};
  uint32_t genmoves[2] = {0, 0};
  float move_mean[2] = {0, 0};
  float move_max[2] = {0, 0};
  uint32_t moves = 0;
  uint16_t file = 0;  // which of the files read it came from (the summary's)
  uint8_t reason_code = 0;  // its Reason
  Verdict verdict = Verdict::kUnknown;

  game::Reason reason() const { return static_cast<game::Reason>(reason_code); }
};
static_assert(sizeof(KeptGame) <= 64, "what the match keeps per game");

class GameList {
 public:
  // One engine as games name it: which of the match's engines it is, its
  // command line, and its label as EngineLabel gives it.
  struct Engine {
    int64_t number = 0;
    std::string command;
    std::string label;
  };

  // Adds the game of `outcome`, whose results line is `line` (without its
  // line feed; it is only hashed), read from file number `file`.
  void Add(const game::GameOutcome& outcome, std::string_view line, uint16_t file = 0);

  // Adds the games of `other` after these, in their order.
  void Append(const GameList& other);

  // Keeps, for each game number, the game added last, and puts the games in
  // order of game number. Frees what the list no longer needs.
  void KeepLatest();

  // Room for `more` further games without moving the others.
  void Reserve(size_t more) { games_.reserve(games_.size() + more); }

  // After KeepLatest: the game numbered `game`, or null.
  const KeptGame* Find(int64_t game) const;

  const std::vector<KeptGame>& games() const { return games_; }
  std::vector<KeptGame>& games() { return games_; }
  const Engine& engine(uint32_t index) const { return engines_[index]; }

  // The most engines a list tells apart; the games of any further engine
  // count to the last of them.
  static constexpr size_t kMostEngines = 65535;

  // The bytes the list holds on the heap and in itself, engines included.
  size_t BytesHeld() const;

 private:
  uint32_t EngineIndex(const game::EngineSide& side);
  uint32_t EngineIndex(const Engine& engine);

  std::vector<KeptGame> games_;
  std::vector<Engine> engines_;
  // The index of each engine in engines_, by number, command and label.
  std::unordered_map<std::string, uint32_t> engine_index_;
};

}  // namespace botwire::match::results

#endif  // BOTWIRE_MATCH_RESULTS_KEPT_GAMES_H_
