// The runner's texts: its lines, the JUnit report, and its command line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/regress/junit.h"
#include "botwire/regress/options.h"
#include "botwire/regress/results_file.h"
#include "botwire/regress/summary_text.h"

namespace botwire::regress {
namespace {

// Every test made here carries the expectation "[B2]" and 0.25 seconds, whatever its outcome. The
// outcome is set by hand and not worked out from the answer, so these tests cover the texts alone.
// The totals expected below rest on these fixed values.
TestResult MakeTest(int64_t number, Outcome outcome, std::string answer = "",
                std::string detail = "") {
  TestResult t;
  t.number = number;
  t.command = "reg_genmove black";
  t.expectation = "[B2]";
  t.answer = std::move(answer);
  t.outcome = outcome;
  t.detail = std::move(detail);
  t.seconds = 0.25;
  return t;
}

// Six tests with six different outcomes, so that a miscount of one of them shows in the texts. The
// file's own time, 0.74, differs on purpose from the sum of its tests' times, 6 * 0.25 = 1.5: a
// text that used the wrong one would fail.
FileResult Sample() {
  FileResult f;
  f.path = "tiny.tst";
  f.seconds = 0.74;
  f.tests = {MakeTest(101, Outcome::kPass, "B2"), MakeTest(102, Outcome::kFail, "A1"),
             MakeTest(203, Outcome::kUnexpectedFail, "A1\x1b[2J"),
             MakeTest(204, Outcome::kTimeout, "", "timeout after 1s"),
             MakeTest(205, Outcome::kNotRun, "", "the engine timed out on line 9 (reg_genmove)"),
             MakeTest(206, Outcome::kIgnored, "C3")};
  return f;
}

TEST(OutputTest, Lines) {
  const FileResult f = Sample();
  // The expected failure 102 and the ignored 206 have no count of their own here; they are seen
  // only in the "6".
  EXPECT_EQ(FileLine(f),
            "tiny.tst: 1 of 6 passed, 0 unexpected passes, 1 unexpected failure, 1 timeout, "
            "1 not run, 0.7 s\n");
  // Only 203, 204 and 205 get a line. The escape byte in 203's answer comes out as "?", so an
  // engine's answer cannot steer the terminal.
  EXPECT_EQ(UnexpectedLines(f),
            "tiny.tst:203 unexpected failure: expected [B2], got A1?[2J\n"
            "tiny.tst:204 timeout: timeout after 1s\n"
            "tiny.tst:205 not run: the engine timed out on line 9 (reg_genmove)\n");
  FileResult clean;
  clean.path = "ok.tst";
  clean.tests = {MakeTest(1, Outcome::kPass, "B2")};
  // With nothing timed out or left, those two counts vanish, while the unexpected ones stay even
  // at zero.
  EXPECT_EQ(FileLine(clean), "ok.tst: 1 of 1 passed, 0 unexpected passes, 0 unexpected failures, 0.0 s\n");
  // The time is the 2.04 passed in, not the sum of the files' times, and a count of one takes the
  // singular.
  EXPECT_EQ(TotalLine({f, clean}, 2.04),
            "total: 2 of 7 passed, 0 unexpected passes, 1 unexpected failure, 1 timeout, "
            "1 not run, 2 files, 2.0 s\n");
}

TEST(OutputTest, JunitCountsAndEscapes) {
  FileResult f = Sample();
  f.path = "a&b <\"x\">.tst";
  f.tests[0].answer = std::string("B2\x01\xff");
  const std::string xml = JunitXml({f});
  // The failure is 203 and the error is the timeout 204. The time is the file's 0.74.
  EXPECT_NE(xml.find("<testsuites name=\"botwire-regress\" tests=\"6\" failures=\"1\" "
                     "errors=\"1\" skipped=\"2\" time=\"0.740\">"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testsuite name=\"a&amp;b &lt;&quot;x&quot;&gt;.tst\""), std::string::npos);
  // XML 1.0 cannot hold the escape byte even as a character reference, so U+FFFD (ef bf bd in
  // UTF-8) stands in its place.
  EXPECT_NE(xml.find("<failure type=\"unexpected-fail\" message=\"expected [B2], got A1\xef\xbf\xbd[2J\"/>"),
            std::string::npos)
      << xml;
  EXPECT_EQ(xml.find('\x1b'), std::string::npos);
}

TEST(OutputTest, ResultLinesReadBackAsTimes) {
  FileResult a = Sample();
  FileResult b;
  b.path = "b.tst";
  b.tests = {MakeTest(1, Outcome::kPass, "B2")};
  // The broken line sits between two good files: it must be passed over without losing what
  // follows.
  const std::map<std::string, double> seconds =
      FileSeconds(ResultLines(a) + "not json\n" + ResultLines(b));
  ASSERT_EQ(seconds.size(), 2u);
  // The time read back is the sum over the file's lines, 6 * 0.25, and not its 0.74.
  EXPECT_DOUBLE_EQ(seconds.at("tiny.tst"), 1.5);
  EXPECT_DOUBLE_EQ(seconds.at("b.tst"), 0.25);
}

TEST(OutputTest, CommandLine) {
  struct Case {
    std::vector<std::string_view> args;
    RegressAction action;
    std::string message;
  };
  // -h and --version are accepted with neither an engine nor a file. A thread count of 0 is the
  // default inside RegressOptions but is refused when written out.
  const Case cases[] = {
      {{"r", "-engine", "e", "a.tst"}, RegressAction::kRun, ""},
      {{"r", "-h"}, RegressAction::kHelp, ""},
      {{"r", "--version"}, RegressAction::kVersion, ""},
      {{"r", "a.tst"}, RegressAction::kRefuse, "-engine is required"},
      {{"r", "-engine=e"}, RegressAction::kRefuse, "no .tst file given"},
      {{"r", "-engine", "e", "-threads", "0", "a.tst"}, RegressAction::kRefuse,
       "invalid value \"0\" for flag -threads: must be 1 to 1024"},
      {{"r", "-engine", "e", "-only", "3-1", "a.tst"}, RegressAction::kRefuse,
       "invalid value \"3-1\" for flag -only: want test numbers and ranges, such as 101,203-210"},
      {{"r", "-engine", "e", "-command-time", "soon", "a.tst"}, RegressAction::kRefuse,
       "invalid value \"soon\" for flag -command-time: want a duration from 1ms to 24h, such as 30s"},
      {{"r", "-nope"}, RegressAction::kRefuse, "flag provided but not defined: -nope"},
  };
  for (const Case& c : cases) {
    const ParsedRegressOptions parsed = ParseRegressOptions(c.args);
    EXPECT_EQ(parsed.action, c.action) << c.args.back();
    EXPECT_EQ(parsed.message, c.message);
  }
  std::set<int64_t> only;
  ASSERT_TRUE(ParseTestList("101,203-205", &only));
  EXPECT_EQ(only, (std::set<int64_t>{101, 203, 204, 205}));
  // "1-999999999" is well formed and fails only by the limit of 100000 numbers; "-2" and "1," each
  // lack a number.
  for (const char* bad : {"", "1,", "-2", "+3", "0", "1-999999999", "a"}) {
    EXPECT_FALSE(ParseTestList(bad, &only)) << bad;
  }
}

// Every flag writes its own field and no other: each row gives flags
// together, and every field is compared with what they must make of it.
TEST(OutputTest, EachFlagWritesItsOwnField) {
  // The fields as one text, so that a wrong one shows by name.
  auto describe = [](const RegressOptions& o) {
    std::string only;
    for (int64_t n : o.only) only += std::to_string(n) + ",";
    std::string files;
    for (const std::string& f : o.files) files += f + ",";
    return "engine=" + o.engine + " threads=" + std::to_string(o.threads) +
           " command_time=" + std::to_string(o.command_time.count()) + " only=" + only +
           " ignore_case=" + std::to_string(o.ignore_case) + " results=" + o.results +
           " junit=" + o.junit + " report=" + o.report + " files=" + files;
  };
  auto want = [](auto change) {
    RegressOptions o;
    o.engine = "e";
    o.threads = 3;
    o.files = {"a.tst"};
    change(o);
    return o;
  };
  struct Case {
    std::vector<std::string_view> flags;  // between "-engine e -threads 3" and "a.tst"
    RegressAction action;
    RegressOptions options;
  };
  const Case cases[] = {
      {{}, RegressAction::kRun, want([](RegressOptions&) {})},
      {{"-command-time", "2s", "-only", "5,7", "-results", "r.jsonl", "-junit", "j.xml",
        "-report", "html"},
       RegressAction::kRun, want([](RegressOptions& o) {
         o.command_time = std::chrono::seconds(2);
         o.only = {5, 7};
         o.results = "r.jsonl";
         o.junit = "j.xml";
         o.report = "html";
       })},
      {{"-threads", "7", "-command-time", "9ms"}, RegressAction::kRun,
       want([](RegressOptions& o) {
         o.threads = 7;
         o.command_time = std::chrono::milliseconds(9);
       })},
      {{"-ignore-case", "-version=false"}, RegressAction::kRun,
       want([](RegressOptions& o) { o.ignore_case = true; })},
      {{"-version=true", "-ignore-case=false"}, RegressAction::kVersion,
       want([](RegressOptions& o) { o.files.clear(); })},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> args = {"r", "-engine", "e", "-threads", "3"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back("a.tst");
    const ParsedRegressOptions parsed = ParseRegressOptions(args);
    const std::string shown = c.flags.empty() ? "(none)" : std::string(c.flags[0]);
    EXPECT_EQ(parsed.action, c.action) << shown;
    EXPECT_EQ(describe(parsed.options), describe(c.options)) << shown;
  }
}

}  // namespace
}  // namespace botwire::regress
