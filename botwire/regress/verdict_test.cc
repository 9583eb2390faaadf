/*
 * Checks the judging of answers, first with a table of expectation and answer pairs, then with a
 * pattern that cannot be compiled. The table covers whole-line matching, case, negation, expected
 * failures and tests that are not judged at all.
 */
#include "botwire/regress/verdict.h"

#include <gtest/gtest.h>

namespace botwire::regress {
namespace {

// Sets present, which a default Expectation leaves false; that is why the table's plain
// `Expectation()` row gives kNoExpectation while `Expect("")` is a real pattern that matches an
// empty answer.
Expectation Expect(const std::string& pattern, bool negated = false, bool fail = false,
                   bool ignored = false) {
  Expectation e;
  e.present = true;
  e.pattern = pattern;
  e.negated = negated;
  e.expect_fail = fail;
  e.ignored = ignored;
  return e;
}

TEST(VerdictTest, Table) {
  struct Case {
    Expectation expect;
    const char* answer;
    bool ignore_case;
    Outcome want;
  };
  const Case cases[] = {
      {Expect("A1|B2"), "B2", false, Outcome::kPass},
      {Expect("A1|B2"), "B22", false, Outcome::kUnexpectedFail},  // whole line only
      {Expect("B"), "AB", false, Outcome::kUnexpectedFail},
      {Expect("(B|W)\\+[0-9.]+"), "W+3.5", false, Outcome::kPass},
      {Expect("b2"), "B2", false, Outcome::kUnexpectedFail},
      {Expect("b2"), "B2", true, Outcome::kPass},
      {Expect("pass", true), "C3", false, Outcome::kPass},
      {Expect("pass", true), "pass", false, Outcome::kUnexpectedFail},
      {Expect("B2", false, true), "A1", false, Outcome::kFail},
      {Expect("B2", false, true), "B2", false, Outcome::kUnexpectedPass},
      {Expect("B2", false, false, true), "A1", false, Outcome::kIgnored},
      {Expectation(), "A1", false, Outcome::kNoExpectation},
      {Expect("C3"), "C3\nmore lines", false, Outcome::kPass},  // the first line counts
      {Expect(""), "", false, Outcome::kPass},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(Judge(c.expect, c.answer, c.ignore_case, &why), c.want)
        << c.expect.pattern << " / " << c.answer;
  }
}

TEST(VerdictTest, BadPatternIsAnError) {
  std::string why;
  // The group is never closed, so RE2 rejects the pattern before the answer is looked at.
  EXPECT_EQ(Judge(Expect("(B2"), "B2", false, &why), Outcome::kError);
  // rfind starting at 0 can only match at the beginning, so this checks the prefix and leaves
  // RE2's own wording open.
  EXPECT_EQ(why.rfind("bad pattern: ", 0), 0u) << why;
}

}  // namespace
}  // namespace botwire::regress
