// The openings of a match: the main lines of the SGF records of a
// directory, or of the game trees of one SGF collection file, in the order
// the games take them. Every function may be called from any thread;
// LoadOpenings only reads the directory and its files.
#ifndef BOTWIRE_MATCH_GAME_OPENINGS_H_
#define BOTWIRE_MATCH_GAME_OPENINGS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "botwire/match/game/rules.h"
#include "stonerec/sgfwriter.h"

namespace botwire::match::game {

// The most bytes one file of openings may hold (a record of a directory, or
// a collection file).
inline constexpr size_t kMaxOpeningsFileBytes = size_t{64} << 20;

enum class OpeningOrder {
  kSequential,  // as the files are sorted, or as the collection holds them
  kRandom,      // shuffled by the seed
};

// "sequential" or "random".
std::string_view OpeningOrderText(OpeningOrder order);

// Which part of each record the games play, and in which order they take
// the records.
struct OpeningChoice {
  int64_t moves = 0;  // play only the first N moves of each main line; 0: all
  OpeningOrder order = OpeningOrder::kSequential;
  int64_t seed = -1;  // kRandom: the shuffle's seed (0 or more); -1: none
  int64_t start = 1;  // games start from the start-th opening of the order (from 1)
};

// Reads the openings at `path`, replays each on a board under `rules`, and
// gives them in *openings in the order the games take them.
//
// `path` is a directory: every regular file of it whose name ends in ".sgf"
// (in any letter case) is one record, taken in the byte order of the
// names. Otherwise `path` is one SGF file holding a collection, "(;...)
// (;...)": each game tree of it, in order, is one record.
//
// Each record is read with ParseSgf and kept as its main line as the games
// replay it: the set-up before the first move (AB and AW place stones, AE
// removes them) as the stones of the root, then each move, and any stones a
// later node adds. With choice.moves N the line ends with the node of its
// N-th move: whatever follows is neither kept nor looked at. Names and
// comments are dropped; the node where the opening ends (the root when it
// has no move) instead says so in its comment, with the file's name (no
// directory) and, in a collection, the game's place in it (from 1):
//   opening ends here (a.sgf, 2 moves)
//   opening ends here (book.sgf, game 3, 1 move)
// The games keep that comment in their records.
//
// Order: sequential, or with kRandom a shuffle of the records that depends
// on choice.seed and the number of records alone (the same on every
// machine); then rotated so that the choice.start-th comes first.
//
// Refusals, with the record named as FILE, or "FILE (game K)" in a
// collection; kRefused where noted, the others kFailed:
//   cannot read -openings PATH: TEXT               (kIo's text, e.g. a cap:
//                                                   "FILE: larger than 64 MiB")
//   -openings DIR holds no .sgf records
//   -openings FILE holds no game                   (kRefused)
//   -openings-start 5 is beyond the 3 openings of -openings PATH  (kRefused)
//   opening FILE is for 9x9, not 19x19
//   opening FILE has board size "9:5", not 19     (an SZ that is no number)
//   opening FILE holds no moves and no stones
//   opening FILE has a point off the board
//   opening FILE has an illegal move 3 (B E5): ko  (the board's reason)
//   opening FILE sets a stone on an occupied point after a move
//   opening FILE removes stones after a move      (GTP cannot replay that)
//   opening FILE has 12 moves, more than -max-moves 10  (after the cut)
// `choice` must hold values ParseMatchOptions accepts (moves 0 or more,
// start 1 or more, a seed of 0 or more with kRandom). `stop`, when given,
// is asked before each record; once it says true the reading ends with ok
// and *openings unchanged (the caller stops anyway).
botwire::Error LoadOpenings(const std::string& path, const GameRules& rules,
                               const OpeningChoice& choice,
                               std::vector<stonerec::GameRecord>* openings,
                               const std::function<bool()>& stop = nullptr);

// The order the games take `count` records in: the indices, in file order,
// of the first opening, the second, ... (LoadOpenings arranges its records
// so). `choice` as for LoadOpenings, with start at most `count`. Pure.
std::vector<size_t> OpeningSequence(size_t count, const OpeningChoice& choice);

// The index into the openings of game `game` (1, 2, ...) of `count`
// openings: the k-th game the k-th record, cycling; with `alternate` each
// record twice in a row, once with each colour assignment. `count` must be
// 1 or more (LoadOpenings never gives fewer). Pure.
size_t OpeningIndex(int64_t game, bool alternate, size_t count);

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_OPENINGS_H_
