// Where the game records go and how they are written.
#ifndef BOTWIRE_MATCH_RECORDS_H_
#define BOTWIRE_MATCH_RECORDS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "botwire/gtpcommand/error.h"

namespace botwire::match {

// DIR/game-K.sgf, K with as many digits as the match's largest game number
// `games` has, so that the names sort in game order ("game-007.sgf" of
// 100 games). The same in every run and shard of one match. Pure.
std::string RecordPath(const std::string& dir, int64_t game, int64_t games);

// Writes `text` to `path` through a temporary file in the same directory
// that is renamed over it, so that a record is always whole: an end in the
// middle leaves the old file or none. Error: "write PATH: ERRNO TEXT".
// Any thread, for different paths.
gtpcommand::Error WriteRecordFile(const std::string& path, std::string_view text);

// Creates `dir` and its parents when missing. Any thread. Error:
//   cannot create -sgf-dir DIR: TEXT
gtpcommand::Error MakeRecordDir(const std::string& dir);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_RECORDS_H_
