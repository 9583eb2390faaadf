/*
 * Formats results as terminal text: counts for a file, a line for each bad result, and a total.
 * Counts does the adding and wording for both FileLine, which feeds it one file, and TotalLine,
 * which feeds it all of them. Paths, answers, expectations and details pass through Shown before
 * they are joined into a line; the closing line feed is added afterwards, since Shown would turn
 * it into "?".
 */
#include "botwire/regress/summary_text.h"

#include <cstdint>
#include <cstdio>

namespace botwire::regress {
namespace {

struct Counts {
  int64_t tests = 0, passed = 0, unexpected_passes = 0, unexpected_failures = 0;
  int64_t errors = 0, timeouts = 0, not_run = 0, start_failures = 0;

  // Adds to what is already there, so repeated calls sum over files. A start failure counts once
  // per file, apart from the tests.
  void Add(const FileResult& file) {
    if (!file.start_error.empty()) ++start_failures;
    for (const TestResult& t : file.tests) {
      // Counted whatever the outcome. One without a case below shows only in this total, so the
      // printed parts may add up to less.
      ++tests;
      switch (t.outcome) {
        case Outcome::kPass: ++passed; break;
        case Outcome::kUnexpectedPass: ++unexpected_passes; break;
        case Outcome::kUnexpectedFail: ++unexpected_failures; break;
        case Outcome::kError: ++errors; break;
        case Outcome::kTimeout: ++timeouts; break;
        case Outcome::kNotRun: ++not_run; break;
        default: break;
      }
    }
  }

  std::string Text() const {
    std::string s = std::to_string(passed) + " of " + std::to_string(tests) + " passed, " +
                    std::to_string(unexpected_passes) + " unexpected pass" +
                    (unexpected_passes == 1 ? "" : "es") + ", " +
                    std::to_string(unexpected_failures) + " unexpected failure" +
                    (unexpected_failures == 1 ? "" : "s");
    // Takes both word forms whole, because "not run" has no plural; a count of 0 leaves no trace
    // in the line.
    auto extra = [&s](int64_t n, const char* one, const char* many) {
      if (n > 0) s += ", " + std::to_string(n) + " " + (n == 1 ? one : many);
    };
    extra(errors, "error", "errors");
    extra(timeouts, "timeout", "timeouts");
    extra(not_run, "not run", "not run");
    extra(start_failures, "engine that could not start", "engines that could not start");
    return s;
  }
};

// Control characters (C0, DEL) become "?", so that engine text cannot
// steer the terminal; and long answers are cut.
std::string Shown(std::string_view text) {
  constexpr size_t kMax = 200;
  std::string out;
  // Cut by bytes before replacing: a text of 250 bytes shows its first 200 and then "...".
  for (char c : text.substr(0, kMax)) {
    // Where char is signed, bytes from 0x80 up are negative and would compare below 0x20; the cast
    // lets UTF-8 text through.
    const unsigned char u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  if (text.size() > kMax) out += "...";
  return out;
}

}  // namespace

std::string SecondsText(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f s", seconds < 0 ? 0.0 : seconds);
  return buf;
}

std::string FileLine(const FileResult& file) {
  Counts counts;
  counts.Add(file);
  return Shown(file.path) + ": " + counts.Text() + ", " + SecondsText(file.seconds) + "\n";
}

std::string UnexpectedLines(const FileResult& file) {
  std::string out;
  const std::string path = Shown(file.path);
  if (!file.start_error.empty()) out += path + ": " + Shown(file.start_error) + "\n";
  for (const TestResult& t : file.tests) {
    // IsBad decides which tests get a line; the switch only chooses the words.
    if (!IsBad(t.outcome)) continue;
    const std::string head = path + ":" + std::to_string(t.number) + " ";
    const std::string got = Shown(FirstLine(t.answer));
    switch (t.outcome) {
      case Outcome::kUnexpectedFail:
        out += head + "unexpected failure: expected " + Shown(t.expectation) + ", got " + got;
        break;
      case Outcome::kUnexpectedPass:
        out += head + "unexpected pass: expected " + Shown(t.expectation) + ", got " + got;
        break;
      case Outcome::kError:
        out += head + "error: " + Shown(t.detail);
        break;
      case Outcome::kTimeout:
        out += head + "timeout: " + Shown(t.detail);
        break;
      case Outcome::kNotRun:
        out += head + "not run: " + Shown(t.detail);
        break;
      default:
        break;
    }
    out += "\n";
  }
  return out;
}

std::string TotalLine(const std::vector<FileResult>& files, double seconds) {
  Counts counts;
  // The files' own seconds are not summed: files run side by side would add up to more than the
  // wall time passed in.
  for (const FileResult& f : files) counts.Add(f);
  return "total: " + counts.Text() + ", " + std::to_string(files.size()) +
         (files.size() == 1 ? " file, " : " files, ") + SecondsText(seconds) + "\n";
}

}  // namespace botwire::regress
