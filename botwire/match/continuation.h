// The results file of a match, read back when a run continues it and
// appended to as games end.
//
// A run given an existing results file continues that match: the file must
// start with the settings line of the same settings (results.h); its games
// that ended (every game whose last line is not "interrupted") are not
// played again. A last line without its line feed (torn by an end in the
// middle of a write) is ignored and cut off before anything is appended.
#ifndef BOTWIRE_MATCH_CONTINUATION_H_
#define BOTWIRE_MATCH_CONTINUATION_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/gtpcommand/error.h"
#include "botwire/match/options.h"
#include "botwire/match/outcome.h"

namespace botwire::match {

using gtpcommand::Error;

// Reads the game lines of the results file at `path` into *lines, in file
// order: settings lines are skipped, a torn last line is ignored. Errors:
//   cannot read PATH: ERRNO TEXT
//   PATH:N: not a results line
Error ReadResultsFile(const std::string& path, std::vector<GameOutcome>* lines);

// An open results file. Owns its descriptor (closed by the destructor).
// Append may be called from any thread, one call at a time (the caller
// serialises).
class ResultsFile {
 public:
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;
  ~ResultsFile();

  // Opens or creates the file at `path` for `options`. A new or empty file
  // gets the settings line. An existing one is read as ReadResultsFile
  // reads it, into *earlier, after its first line has been checked against
  // `options`; a torn last line is cut off. Errors (nothing stored in
  // *file):
  //   cannot open PATH: ERRNO TEXT
  //   PATH holds a match with other settings (DIFFERENCE); give another -results file
  //   (DIFFERENCE as SameSettings says it), and those of ReadResultsFile.
  // *settings_differ tells the second apart from the others.
  static Error Open(const std::string& path, const MatchOptions& options,
                    std::unique_ptr<ResultsFile>* file, std::vector<GameOutcome>* earlier,
                    bool* settings_differ);

  // Appends `line`, a game's line as FormatGameLine makes it (with its line
  // feed), in one write. Error: "write PATH: ERRNO TEXT".
  Error Append(std::string_view line);

 private:
  ResultsFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  const std::string path_;
  const int fd_;
};

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_CONTINUATION_H_
