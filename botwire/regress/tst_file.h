// A GTP regression suite file (".tst"): commands, tests and what each test
// must answer.
//
// Each line is a GTP command, a comment ("#" to the end of the line) or an
// expectation. A command may carry a number ("101 reg_genmove black"); a
// numbered command is a test. The expectation "#? [PATTERN]" belongs to the
// test before it: "[!PATTERN]" means the answer must not match, a trailing
// "*" marks a test expected to fail, a trailing "&" a test whose answer is
// shown but not judged. Blank lines and comments are skipped; a carriage
// return before the line feed is not part of a line.
//
// Reading never fails: a line that is none of the above (an expectation
// without brackets, one with no test before it, a second expectation of a
// test) is kept as a note on the file, and the file is run as it reads.
// Pure functions; any thread.
#ifndef BOTWIRE_REGRESS_TST_FILE_H_
#define BOTWIRE_REGRESS_TST_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace botwire::regress {

struct Expectation {
  bool present = false;      // the test has a "#?" line
  std::string pattern;       // between the brackets, without the "!"
  bool negated = false;      // "[!PATTERN]": must not match
  bool expect_fail = false;  // trailing "*"
  bool ignored = false;      // trailing "&": shown, not judged
  std::string text;          // the expectation as written, "[B2|C3]*"
};

// One command of the file, in file order.
struct TstCommand {
  int64_t line = 0;    // its line in the file, from 1
  int64_t number = 0;  // the test number; 0: a set-up command, not a test
  std::string text;    // the GTP command without number and comment
  Expectation expect;  // tests only
};

struct TstFile {
  std::vector<TstCommand> commands;
  std::vector<std::string> notes;  // "line 7: expectation without a test"
};

// Reads the text of a .tst file.
TstFile ParseTst(std::string_view text);

// The first word of a command ("loadsgf" of "loadsgf x.sgf 12").
std::string_view CommandName(std::string_view command);

// Whether the command builds the position from nothing again ("loadsgf",
// "clear_board", "boardsize"): the points where a file can be resumed.
bool IsResetCommand(std::string_view command);

// Whether the command changes the position (a reset, "play", "genmove",
// "undo", the handicap commands...): a command that does not (komi,
// time_settings, level and the like) is an option that a fresh engine must
// hear again.
bool ChangesPosition(std::string_view command);

}  // namespace botwire::regress

#endif  // BOTWIRE_REGRESS_TST_FILE_H_
