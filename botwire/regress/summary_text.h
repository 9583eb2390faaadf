// What the runner prints: a line per file, the unexpected results, a total.
//
//   tiny.tst: 19 of 22 passed, 0 unexpected passes, 0 unexpected failures, 0.7 s
//   tiny.tst:203 unexpected failure: expected [B2], got A1
//   total: 19 of 22 passed, 0 unexpected passes, 0 unexpected failures, 1 file, 0.7 s
//
// Errors, timeouts and tests not run are added to the counts only when
// there are any (", 2 errors, 1 timeout, 3 not run", before the time), as
// is a file whose engine could not start. Engine text is shown with control
// characters replaced, so that an answer cannot move the terminal's cursor.
// Pure functions; any thread.
#ifndef BOTWIRE_REGRESS_SUMMARY_TEXT_H_
#define BOTWIRE_REGRESS_SUMMARY_TEXT_H_

#include <string>
#include <vector>

#include "botwire/regress/run_file.h"

namespace botwire::regress {

// The line of one finished file, with its line feed.
std::string FileLine(const FileResult& file);

// One line per test of the file whose outcome makes the run fail, and one
// for an engine that could not start; each with its line feed.
std::string UnexpectedLines(const FileResult& file);

// The total over all files, with its line feed; `seconds` is the run's wall time.
std::string TotalLine(const std::vector<FileResult>& files, double seconds);

// Seconds with one decimal ("0.7 s").
std::string SecondsText(double seconds);

}  // namespace botwire::regress

#endif  // BOTWIRE_REGRESS_SUMMARY_TEXT_H_
