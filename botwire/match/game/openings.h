// The openings of a match: the main lines of the SGF records of a
// directory. Both functions may be called from any thread; LoadOpenings
// only reads the directory and its files.
#ifndef BOTWIRE_MATCH_GAME_OPENINGS_H_
#define BOTWIRE_MATCH_GAME_OPENINGS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "botwire/match/game/rules.h"
#include "stonerec/sgfwriter.h"

namespace botwire::match::game {

// Reads every regular file of `dir` whose name ends in ".sgf" (in any
// letter case), in the byte order of their names, with ParseSgf, and keeps
// each main line as the games replay it: the set-up before the first move
// (AB and AW place stones, AE removes them) as the stones of the root, then
// each move, and any stones a later node adds. Names and comments are
// dropped. Each record is replayed on a board under `rules` first, and
// refused, with its file name, when it does not fit the match:
//   cannot read -openings DIR: TEXT
//   -openings DIR holds no .sgf records
//   opening FILE is for 9x9, not 19x19
//   opening FILE has board size "9:5", not 19     (an SZ that is no number)
//   opening FILE holds no moves and no stones
//   opening FILE has a point off the board
//   opening FILE has an illegal move 3 (B E5): ko  (the board's reason)
//   opening FILE sets a stone on an occupied point after a move
//   opening FILE removes stones after a move      (GTP cannot replay that)
//   opening FILE has 12 moves, more than -max-moves 10
// `stop`, when given, is asked before each file; once it says true the
// reading ends with ok and *openings unchanged (the caller stops anyway).
botwire::Error LoadOpenings(const std::string& dir, const GameRules& rules,
                               std::vector<stonerec::GameRecord>* openings,
                               const std::function<bool()>& stop = nullptr);

// The index into the openings of game `game` (1, 2, ...) of `count`
// openings: the k-th game the k-th record, cycling; with `alternate` each
// record twice in a row, once with each colour assignment. `count` must be
// 1 or more (LoadOpenings never gives fewer). Pure.
size_t OpeningIndex(int64_t game, bool alternate, size_t count);

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_OPENINGS_H_
