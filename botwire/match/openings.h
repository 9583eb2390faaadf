// The openings of a match: the main lines of the SGF records of a
// directory. Both functions may be called from any thread; LoadOpenings
// only reads the directory and its files.
#ifndef BOTWIRE_MATCH_OPENINGS_H_
#define BOTWIRE_MATCH_OPENINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "botwire/gtpcommand/error.h"
#include "stonerec/sgfwriter.h"

namespace botwire::match {

// Reads every file of `dir` whose name ends in ".sgf", in the byte order of
// their names, with ParseSgf, and keeps each main line (set-up stones and
// moves, as MainLineOf gives it; names and comments are dropped). Each
// record must be for a board of `size` lines and hold no point off it.
// Errors:
//   cannot read -openings DIR: TEXT
//   -openings DIR holds no .sgf records
//   opening FILE is for 9x9, not 19x19
//   opening FILE has a point off the board
gtpcommand::Error LoadOpenings(const std::string& dir, int64_t size,
                               std::vector<stonerec::GameRecord>* openings);

// The index into the openings of game `game` (1, 2, ...) of `count`
// openings: the k-th game the k-th record, cycling; with `alternate` each
// record twice in a row, once with each colour assignment. `count` must be
// 1 or more (LoadOpenings never gives fewer). Pure.
size_t OpeningIndex(int64_t game, bool alternate, size_t count);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_OPENINGS_H_
