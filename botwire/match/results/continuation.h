// The results file of a match: checked before anything is written to it,
// read back when a run continues it, locked and appended to as games end.
//
// A results file is a regular file whose first line (found within its
// first 64 KiB) is a settings line (results.h). Anything else given as
// -results (another program's file, an SGF record, a binary file, a FIFO,
// a device, a directory) is refused before a byte is written to it. A file
// that is missing, empty, or holds only the start of a settings line (torn
// by an end in the middle of its first write) is a new match.
//
// A run given an existing results file continues that match: the file's
// last settings line must hold the same settings (SameSettings: the game
// count may grow, and a larger one is written as a further settings line
// with the match's identity); its games that ended (every game whose last
// line is not "interrupted") are not played again. A last line without its
// line feed (torn by an end in the middle of a write) is ignored, and cut
// off before anything is appended.
//
// Reading streams the file: whatever its size, what is kept is the
// GameList of its games (64 bytes a game), and the records of the games it
// left unfinished.
#ifndef BOTWIRE_MATCH_RESULTS_CONTINUATION_H_
#define BOTWIRE_MATCH_RESULTS_CONTINUATION_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "botwire/match/results/kept_games.h"
#include "botwire/match/results/setting.h"
#include "botwire/match/results/results.h"

namespace botwire::match::results {

// What a results file holds.
struct ResultsContent {
  // No settings line: the file is empty or holds only a torn one.
  bool empty = true;
  SettingsInfo first;         // its first settings line: the match's identity
  std::string last_settings;  // its last settings line, without the line feed
  GameList games;             // the last line of each game (KeepLatest)
  // For each game whose last line is "interrupted" and names a record: the
  // record's path as the line holds it.
  std::map<int64_t, std::string> unfinished_records;
};

// Reads the results file at `path`, its games marked as file `file`.
// `stopping` (when set) is asked between reads of 64 KiB: when it says
// true, reading ends with the error "stopped" (kStopped). Errors, by kind:
//   cannot read PATH: ERRNO TEXT                                   [kIo]
//   PATH is not a results file of botwire-match (it is a directory | a FIFO
//     | a device | a socket | its first line is no settings line)  [kRefused]
//   PATH:N: not a results line                                     [kFailed]
//   PATH:N: a settings line of another match                       [kFailed]
// Caller's flow; reads only.
Error ReadResultsFile(const std::string& path, uint16_t file,
                      const std::function<bool()>& stopping, ResultsContent* content);

// An open, locked results file. Owns its descriptor (closed by the
// destructor, which releases the lock; the descriptor is close-on-exec, so
// no engine holds the lock). Append may be called from any thread, one
// call at a time (the caller serialises).
class ResultsFile {
 public:
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;
  ~ResultsFile();

  // Opens or creates the file at `path` for the match of `settings`, which
  // plays `games` games, and locks it (an
  // advisory flock, held until the value goes). A new file gets the
  // settings line. An existing one is read as ReadResultsFile reads it,
  // into *earlier, and checked against `settings`; a torn last line is cut
  // off. Errors (nothing stored in *file, nothing written), by kind; those
  // that refuse the file are kRefused:
  //   cannot open PATH: ERRNO TEXT                             [kIo]
  //   cannot lock PATH: ERRNO TEXT                             [kIo]
  //   PATH is not a results file of botwire-match (WHY); give another
  //     -results file                                          [kRefused]
  //   PATH is in use by another match; give another -results file, or wait
  //     for that match to end                                  [kRefused]
  //   PATH holds a match with other settings (DIFFERENCE); give another
  //     -results file                                          [kRefused]
  //   write PATH: ERRNO TEXT                                   [kIo]
  // (WHY and DIFFERENCE as ReadResultsFile and SameSettings say them), and
  // the other errors of ReadResultsFile ("stopped" among them).
  static Error Open(const std::string& path, const Settings& settings, int64_t games,
                    const std::function<bool()>& stopping, std::unique_ptr<ResultsFile>* file,
                    ResultsContent* earlier);

  // Appends `line`, a game's line as FormatGameLine makes it (with its line
  // feed), in one write. Error (kIo): "write PATH: ERRNO TEXT".
  Error Append(std::string_view line);

  // The match's identity, as the file's settings line holds it.
  const std::string& id() const { return id_; }

 private:
  ResultsFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  const std::string path_;
  const int fd_;
  std::string id_;
};

}  // namespace botwire::match::results

#endif  // BOTWIRE_MATCH_RESULTS_CONTINUATION_H_
