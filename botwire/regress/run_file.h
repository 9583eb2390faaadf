// Runs one .tst file through a fresh engine of its own.
//
// The engine is started in the directory of the file (so that "loadsgf
// games/x.sgf" reads the file's neighbour) and hears the commands in
// order, each with the command time as its deadline; answers are matched
// by GTP id (GTPSession). A set-up command's answer is not checked, but an
// error answer is a set-up error of the tests that follow until the next
// "loadsgf", "clear_board" or "boardsize". A test that times out, or whose
// command ends the engine, is reported as such and the engine is ended; a
// fresh engine takes over at the next of those reset commands, after
// hearing the option commands ("komi" and the like) the file has given so
// far. The tests in between are not run: the position they need cannot be
// rebuilt. With a set of numbers to report, the file runs up to its last
// named test (so every position is what the file builds) and reports only
// the named tests.
//
// Memory. Whatever an engine writes, a file's run keeps a bounded amount
// of it: lines of either stream are cut at 16 KiB and each reply keeps at
// most 4 KiB of standard error, as the match's players do (gtpsession.h
// says how), so a flood of standard error or a line without end runs in
// constant memory. The position drawn for the report keeps its board and
// the moves since its last reset, not a board per move (position.h).
//
// RunTstFile blocks its caller's flow until the file is done; files on
// different threads are independent. The engines it starts are added to
// `live` while they run, so that a stop (LiveEngines::StopAll) ends them:
// the file then ends at once, and the tests left are not run.
#ifndef BOTWIRE_REGRESS_RUN_FILE_H_
#define BOTWIRE_REGRESS_RUN_FILE_H_

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "botwire/supervise/live_engines.h"
#include "botwire/regress/tst_file.h"
#include "botwire/regress/verdict.h"

namespace botwire::regress {

struct RunSettings {
  std::string engine;  // command line, split at white space
  std::chrono::milliseconds command_time{60000};
  bool ignore_case = false;
  std::set<int64_t> only;  // empty: report every test
  // Follow the position (position.h) and draw it for every test whose
  // outcome makes the run fail, for the HTML report.
  bool draw_positions = false;
};

struct TestResult {
  int64_t number = 0;
  int64_t line = 0;
  std::string command;
  std::string expectation;  // as written, "[B2|C3]*"; empty: none
  std::string answer;       // the answer's text ("" when none came)
  Outcome outcome = Outcome::kNotRun;
  // Why, for error, timeout and not-run ("set-up error: line 3: loadsgf
  // x.sgf: cannot open", "timeout after 60s", "engine ended on line 12
  // (genmove b): exit status 1"), and the bad pattern's message.
  std::string detail;
  double seconds = 0;
  // With RunSettings::draw_positions and an outcome that makes the run
  // fail: the position the engine answered in, as inline SVG.
  std::string position_svg;
};

struct FileResult {
  std::string path;  // as given
  std::vector<TestResult> tests;  // reported tests, in file order
  std::vector<std::string> notes;  // the reader's notes on the file
  std::string start_error;  // the engine could not start: its error text
  double seconds = 0;
};

// Reads and runs the file at `path`. A file that cannot be read gives a
// result with start_error "cannot read FILE: ERRNO TEXT" (or "cannot read
// FILE: larger than 64 MiB") and no tests.
FileResult RunTstFile(const std::string& path, const RunSettings& settings,
                      supervise::LiveEngines* live);

}  // namespace botwire::regress

#endif  // BOTWIRE_REGRESS_RUN_FILE_H_
