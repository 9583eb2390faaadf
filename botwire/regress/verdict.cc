/*
 * Turns a test's expectation and the engine's answer into an outcome, and says how outcomes are
 * named and which of them spoil a run. Judge settles the cases that need no pattern first, then
 * compiles the pattern and matches it against what FirstLine cuts from the answer.
 */
#include "botwire/regress/verdict.h"

#include <re2/re2.h>

namespace botwire::regress {

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kPass: return "pass";
    case Outcome::kFail: return "fail";
    case Outcome::kUnexpectedPass: return "unexpected-pass";
    case Outcome::kUnexpectedFail: return "unexpected-fail";
    case Outcome::kIgnored: return "ignored";
    case Outcome::kNoExpectation: return "no-expectation";
    case Outcome::kError: return "error";
    case Outcome::kTimeout: return "timeout";
    case Outcome::kNotRun: return "not-run";
  }
  return "error";
}

// kFail is not bad, because that test was expected to fail. An enumerator added later counts as
// not bad until it is listed here.
bool IsBad(Outcome outcome) {
  switch (outcome) {
    case Outcome::kUnexpectedPass:
    case Outcome::kUnexpectedFail:
    case Outcome::kError:
    case Outcome::kTimeout:
    case Outcome::kNotRun:
      return true;
    default:
      return false;
  }
}

std::string_view FirstLine(std::string_view answer) {
  // Without a line feed find gives npos and substr keeps the whole text. The result points into
  // the caller's buffer.
  return answer.substr(0, answer.find('\n'));
}

Outcome Judge(const Expectation& expect, std::string_view answer, bool ignore_case,
              std::string* why) {
  if (!expect.present) return Outcome::kNoExpectation;
  // Returns before the pattern is compiled, so an ignored test with an unreadable pattern is still
  // kIgnored.
  if (expect.ignored) return Outcome::kIgnored;
  RE2::Options options;
  options.set_log_errors(false);
  options.set_case_sensitive(!ignore_case);
  // The whole first line must match: the pattern is anchored at both ends
  // (FullMatch), so "A1|B2" is "^(A1|B2)$".
  const RE2 re(expect.pattern, options);
  if (!re.ok()) {
    *why = "bad pattern: " + re.error();
    return Outcome::kError;
  }
  const re2::StringPiece line(FirstLine(answer).data(), FirstLine(answer).size());
  // Comparing with negated flips the match: for "!pass" and the answer "C3", false != true gives
  // true.
  const bool matched = RE2::FullMatch(line, re) != expect.negated;
  if (expect.expect_fail) return matched ? Outcome::kUnexpectedPass : Outcome::kFail;
  return matched ? Outcome::kPass : Outcome::kUnexpectedFail;
}

}  // namespace botwire::regress
