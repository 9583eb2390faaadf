// What a test's answer makes of it.
//
// The first line of the answer (without "=", the id and the blank after
// it) must match the expectation's pattern as a whole, an extended regular
// expression read in RE2's syntax ("A1|B2" alternatives, "(...)" groups);
// "!" turns the verdict round. Pure functions; any thread.
#ifndef BOTWIRE_REGRESS_VERDICT_H_
#define BOTWIRE_REGRESS_VERDICT_H_

#include <string>
#include <string_view>

#include "botwire/regress/tst_file.h"

namespace botwire::regress {

enum class Outcome {
  kPass,            // "pass": matched as expected
  kFail,            // "fail": failed, and was expected to ("*")
  kUnexpectedPass,  // "unexpected-pass": matched, but was expected to fail
  kUnexpectedFail,  // "unexpected-fail"
  kIgnored,         // "ignored": "&", the answer shown only
  kNoExpectation,   // "no-expectation": a test without "#?"
  kError,           // "error": an error answer, a set-up error, a bad pattern
  kTimeout,         // "timeout": no answer within the command time
  kNotRun,          // "not-run": its position could not be built
};

// The outcome's text in results files ("unexpected-fail").
std::string_view OutcomeName(Outcome outcome);

// Whether the outcome makes the run fail (exit status 1): unexpected
// results, errors, timeouts, tests not run.
bool IsBad(Outcome outcome);

// Judges the answer `answer` (an "=" answer's text; its first line counts)
// against `expect`. With a pattern RE2 cannot read, kError with *why set to
// "bad pattern: " and RE2's message.
Outcome Judge(const Expectation& expect, std::string_view answer, bool ignore_case,
              std::string* why);

// The first line of an answer's text.
std::string_view FirstLine(std::string_view answer);

}  // namespace botwire::regress

#endif  // BOTWIRE_REGRESS_VERDICT_H_
