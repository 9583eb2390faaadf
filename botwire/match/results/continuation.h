// The results file of a match: checked before anything is written to it,
// read back when a run continues it, locked and appended to as games end.
//
// A results file is a regular file whose first line (found within its
// first 64 KiB) is a settings line (results.h). Anything else given as
// -results (another program's file, an SGF record, a binary file, a FIFO,
// a device, a directory, and for a match to write, a symbolic link, to
// whatever it leads) is refused before a byte is written to it. A file
// that is missing, empty, or holds only the start of a settings line (torn
// by an end in the middle of its first write) is a new match.
//
// A game line must name one of the games of the match its settings line
// describes (the settings line before it: a later one may raise the game
// count), and a game has one account: a later line of a game replaces
// earlier ones only when they all end it as interrupted (a continued run
// plays such a game again); the same line twice counts once; any other
// second line of a game is refused.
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
// left unfinished; the check of each game's accounts takes 8 bytes a game
// more while it runs.
#ifndef BOTWIRE_MATCH_RESULTS_CONTINUATION_H_
#define BOTWIRE_MATCH_RESULTS_CONTINUATION_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "botwire/match/results/kept_games.h"
#include "botwire/match/results/setting.h"
#include "botwire/match/results/results.h"

namespace botwire::match::results {

// Which game numbers the match of a settings line (given without its line
// feed) plays: called for each settings line a file holds; what it returns
// is asked for each game line after that one.
using GameNumbersOf = std::function<std::function<bool(int64_t)>(std::string_view settings)>;

// Where the run that wrote a file decided its sequential test: the first
// game line whose "sprt" state is H0 or H1.
struct RecordedDecision {
  int64_t game = 0;
  std::string state;  // "H0" or "H1"
  double llr = 0;     // the LLR after that game
};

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
  std::optional<RecordedDecision> decision;
};

// Reads the results file at `path`, its games marked as file `file`.
// `stopping` (when set) is asked between reads of 64 KiB: when it says
// true, reading ends with the error "stopped" (kStopped). `numbers` (when
// set) says which games each settings line's match plays. Errors, by kind:
//   cannot read PATH: ERRNO TEXT                                   [kIo]
//   PATH is not a results file of botwire-match (it is a directory | a FIFO
//     | a device | a socket | its first line is no settings line)  [kRefused]
//   PATH:N: not a results line                                     [kFailed]
//   PATH:N: a settings line of another match                       [kFailed]
//   PATH:N: game K is no game of this match                        [kRefused]
//   PATH:N: game K differs from line M                             [kRefused]
// (N the line's number from 1; of two lines of a game that differ, the
// later). Caller's flow; reads only.
Error ReadResultsFile(const std::string& path, uint16_t file,
                      const std::function<bool()>& stopping, const GameNumbersOf& numbers,
                      ResultsContent* content);

// An open, locked results file. Owns its descriptor (closed by the
// destructor, which releases the lock; the descriptor is close-on-exec, so
// no engine holds the lock). Open reads and checks and writes nothing, so
// that the match can check everything else before the first byte; Begin
// then writes what a run starts with, and Append the games. Append may be
// called from any thread, one call at a time (the caller serialises).
class ResultsFile {
 public:
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;
  ~ResultsFile();

  // Opens the file at `path` for the match of `settings`, which plays
  // `games` games, and locks it (an advisory flock, held until the value
  // goes); a missing file is made by Begin. The file is opened for
  // appending without following a symbolic link, and must be a regular
  // file. An existing one is read as ReadResultsFile reads it (with
  // `numbers`), into *earlier, and checked against `settings`. Writes
  // nothing. Errors (nothing stored in *file), by kind; those that refuse
  // the file are kRefused:
  //   cannot open PATH: ERRNO TEXT                             [kIo]
  //   cannot lock PATH: ERRNO TEXT                             [kIo]
  //   PATH is not a results file of botwire-match (WHY); give another
  //     -results file                                          [kRefused]
  //   PATH is in use by another match; give another -results file, or wait
  //     for that match to end                                  [kRefused]
  //   PATH holds a match with other settings (DIFFERENCE); give another
  //     -results file                                          [kRefused]
  // (WHY: ReadResultsFile's, or "it is a symbolic link"; DIFFERENCE as
  // SameSettings says it), and the other errors of ReadResultsFile
  // ("stopped" among them; the refusals followed by "; give another
  // -results file").
  static Error Open(const std::string& path, const Settings& settings, int64_t games,
                    const std::function<bool()>& stopping, const GameNumbersOf& numbers,
                    std::unique_ptr<ResultsFile>* file, ResultsContent* earlier);

  // Before the first game: makes a missing file (exclusively, so that a
  // file another match made meanwhile is not taken over, through
  // base/file_grow.h, so never through a link nor onto what is no regular
  // file) and locks it;
  // writes the settings line to a new or empty file, cuts off a torn last
  // line, and writes the grown game count as a further settings line.
  // Call once, after Open. Errors:
  //   cannot open PATH: ERRNO TEXT                             [kIo]
  //   cannot open PATH: is a FIFO (what stood there since Open [kRefused]
  //     looked: is a symbolic link, is a device, ...)
  //   PATH is in use by another match; give another -results file, or wait
  //     for that match to end                                  [kRefused]
  //   write PATH: ERRNO TEXT                                   [kIo]
  Error Begin();

  // Appends `line`, a game's line as FormatGameLine makes it (with its line
  // feed), in one write. Error (kIo): "write PATH: ERRNO TEXT".
  Error Append(std::string_view line);

  // The match's identity, as the file's settings line holds it.
  const std::string& id() const { return id_; }

 private:
  ResultsFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  const std::string path_;
  int fd_;  // -1 until Begin makes a missing file
  std::string id_;
  // What Begin writes: the settings line (empty: none), after cutting the
  // file to `keep_` bytes (-1: as it is).
  std::string settings_line_;
  off_t keep_ = -1;
};

}  // namespace botwire::match::results

#endif  // BOTWIRE_MATCH_RESULTS_CONTINUATION_H_
