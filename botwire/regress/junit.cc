/*
 * Turns the results of a run into one JUnit XML string. JunitXml walks the files, TestCase renders
 * each test and counts it into the file's Tally, and the file tallies are added up for the root
 * element. Text from files and engines goes through Xml before it enters an attribute.
 */
#include "botwire/regress/junit.h"

#include <cstdint>
#include <cstdio>

#include "textutil/utf8.h"

namespace botwire::regress {
namespace {

// Escapes for an attribute or element text. XML 1.0 holds tab, line feed,
// carriage return and characters from U+0020 up (without U+FFFE/U+FFFF);
// anything else becomes U+FFFD.
std::string Xml(std::string_view text) {
  std::string out;
  textutil::ForEachRune(text, [&out](const textutil::Rune& r, size_t) {
    char32_t c = r.valid ? r.code : textutil::kReplacementChar;
    switch (c) {
      case '&': out += "&amp;"; return;
      case '<': out += "&lt;"; return;
      case '>': out += "&gt;"; return;
      case '"': out += "&quot;"; return;
      case '\'': out += "&apos;"; return;
      // Tab, line feed and carriage return are written as references because an XML parser turns
      // the raw characters into spaces inside an attribute value.
      case '\t': out += "&#9;"; return;
      case '\n': out += "&#10;"; return;
      case '\r': out += "&#13;"; return;
      default: break;
    }
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) c = textutil::kReplacementChar;
    textutil::AppendRune(&out, c);
  });
  return out;
}

std::string Seconds(double s) {
  char buf[32];
  // A negative time is written as 0.000.
  std::snprintf(buf, sizeof buf, "%.3f", s < 0 ? 0.0 : s);
  return buf;
}

// Counts for one file or for the whole run. A test adds one to `tests` and at most one to the
// other three, so passes are what remains after subtracting them.
struct Tally {
  int64_t tests = 0, failures = 0, errors = 0, skipped = 0;
  double seconds = 0;
  void Add(const Tally& o) {
    tests += o.tests;
    failures += o.failures;
    errors += o.errors;
    skipped += o.skipped;
    seconds += o.seconds;
  }
  // Starts with a space, so it can follow the tag name or another attribute directly.
  std::string Attributes() const {
    return " tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
           "\" errors=\"" + std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) +
           "\" time=\"" + Seconds(seconds) + "\"";
  }
};

// The <testcase> of one test, counted into *tally.
std::string TestCase(const std::string& file, const TestResult& t, Tally* tally) {
  ++tally->tests;
  std::string name = std::to_string(t.number) + " " + t.command;
  std::string out = "    <testcase classname=\"" + Xml(file) + "\" name=\"" + Xml(name) +
                    "\" time=\"" + Seconds(t.seconds) + "\"";
  // Messages quote only the first line, which keeps a board or other long answer out of them.
  const std::string got = std::string(FirstLine(t.answer));
  std::string inner;
  switch (t.outcome) {
    case Outcome::kUnexpectedFail:
      ++tally->failures;
      inner = "<failure type=\"unexpected-fail\" message=\"" +
              Xml("expected " + t.expectation + ", got " + got) + "\"/>";
      break;
    case Outcome::kUnexpectedPass:
      ++tally->failures;
      inner = "<failure type=\"unexpected-pass\" message=\"" +
              Xml("expected to fail " + t.expectation + ", got " + got) + "\"/>";
      break;
    case Outcome::kError:
    case Outcome::kTimeout:
      ++tally->errors;
      inner = "<error type=\"" + std::string(OutcomeName(t.outcome)) + "\" message=\"" +
              Xml(t.detail) + "\"/>";
      break;
    // A failure the suite expects must not turn the CI run red, so it is reported as skipped, with
    // the reason in its message.
    case Outcome::kFail:
      ++tally->skipped;
      inner = "<skipped message=\"" + Xml("expected failure " + t.expectation + ", got " + got) +
              "\"/>";
      break;
    case Outcome::kNotRun:
      ++tally->skipped;
      inner = "<skipped message=\"" + Xml("not run: " + t.detail) + "\"/>";
      break;
    // Outcomes without a case above leave `inner` empty and become a self-closing element, which
    // JUnit readers take as a pass.
    default:
      break;
  }
  tally->seconds += t.seconds;
  if (inner.empty()) return out + "/>\n";
  return out + ">" + inner + "</testcase>\n";
}

}  // namespace

std::string JunitXml(const std::vector<FileResult>& files) {
  Tally all;
  std::string body;
  for (const FileResult& f : files) {
    Tally tally;
    std::string cases;
    // A start failure has no test to hang on, so it gets a case of its own, counted as one test
    // and one error. Tests the file does hold still follow it.
    if (!f.start_error.empty()) {
      ++tally.tests;
      ++tally.errors;
      cases += "    <testcase classname=\"" + Xml(f.path) +
               "\" name=\"engine start\" time=\"0.000\"><error type=\"start\" message=\"" +
               Xml(f.start_error) + "\"/></testcase>\n";
    }
    for (const TestResult& t : f.tests) cases += TestCase(f.path, t, &tally);
    Tally shown = tally;
    // The suite shows the file's own time, not the sum of its tests: tests of 1 s and 2 s in a
    // file with 3.5 s show 3.500. The root adds up these file times.
    shown.seconds = f.seconds;
    body += "  <testsuite name=\"" + Xml(f.path) + "\"" + shown.Attributes() + ">\n" + cases +
            "  </testsuite>\n";
    all.Add(shown);
  }
  // The root's attributes need the totals, so the body is built first and put in here.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"botwire-regress\"" +
         all.Attributes() + ">\n" + body + "</testsuites>\n";
}

}  // namespace botwire::regress
