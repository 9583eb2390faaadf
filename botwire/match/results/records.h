// Where the game records go and how they are written.
//
// A record is named after its match and its game: "ID-game-000042.sgf"
// in the -sgf-dir, ID the match's identity (results.h) and the game number
// zero-padded to six digits (more past 999999), so that the names sort in
// game order and the records of two matches never share a name.
//
// A record is never overwritten, and never seen half written: it is
// written to a temporary file in the same directory (base/file_replace.h:
// ".NAME.XXXXXX", which no reader of "*.sgf" takes for a record), flushed
// to disk, and renamed into place. The rename may replace a file only when
// the run may replace it (CheckRecordDir says which); otherwise it is made
// with RENAME_NOREPLACE, so that a record another run wrote meanwhile is
// kept and this one is refused.
#ifndef BOTWIRE_MATCH_RESULTS_RECORDS_H_
#define BOTWIRE_MATCH_RESULTS_RECORDS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "stonerec/sgfwriter.h"

namespace botwire::match::results {

// "ID-game-000042.sgf". Pure.
std::string RecordName(std::string_view id, int64_t game);
// DIR/RecordName(id, game). Pure.
std::string RecordPath(const std::string& dir, std::string_view id, int64_t game);

// A 64-bit hash (FNV-1a) of the board size, the set-up stones and the moves
// of `record`'s main line, in order: two games that agree move for move
// have the same hash. Never 0 (0 stands for "not known"). Pure.
uint64_t MoveSequenceHash(const stonerec::GameRecord& record);

// Creates `dir` and its parents when missing. Any thread. Error (kIo):
//   cannot create -sgf-dir DIR: TEXT
botwire::Error MakeRecordDir(const std::string& dir);

// Before the first game: looks in `dir` for the records of match `id` that
// this run would write (the games for which `will_play` is true). Such a
// record may be replaced only when it is the very file (the same device
// and inode) that `unfinished` names for its game: the record of a game
// that the results file left unfinished and that this run plays again.
// Those games go into *replaceable. Any other such record is refused
// (kRefused, and *replaceable left empty):
//   -sgf-dir DIR holds NAME, a record of game K of this match that this run
//   may not replace; give another -sgf-dir
// Error when the directory cannot be listed (kIo):
//   cannot read -sgf-dir DIR: ERRNO TEXT
// Caller's flow.
botwire::Error CheckRecordDir(const std::string& dir, std::string_view id,
                              const std::function<bool(int64_t)>& will_play,
                              const std::map<int64_t, std::string>& unfinished,
                              std::set<int64_t>* replaceable);

// Writes `text` as the file `path` (see above); `may_replace` lets the
// rename replace a file already there. The temporary file is removed on
// every failure. Errors:
//   write PATH: ERRNO TEXT                                         [kIo]
//   record PATH exists already, and this run may not replace it    [kRefused]
// Any thread, for different paths.
botwire::Error WriteRecordFile(const std::string& path, std::string_view text,
                                  bool may_replace);

}  // namespace botwire::match::results

#endif  // BOTWIRE_MATCH_RESULTS_RECORDS_H_
