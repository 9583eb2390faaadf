// The answer parsing of the GTP exchange on arbitrary engine output,
// through the exchange's own callbacks and without a process.
//
// The input is cut into lines at line feeds (each keeps its line feed; the
// last may have none). A line that starts with byte 0x01 is a standard-
// error line (without that byte), any other a standard-output line. The
// lines are handed to an exchange whose command has been started, as the
// link's readers hand them over; when no standard-output line holds an
// answer mark, the link's exit line "? exit status 1" ends the command.
// Then Result must give what a plain reading of the answer rules gives
// for the collected text, and the standard-error lines that came before
// the answer as ErrOut.
//
// The exchange has no engine link (a null client): its Start arms the
// command and reports that nothing could be written, which is ignored.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/gtpcommand.h"
#include "botwire/gtpcommand/result.h"
#include "fuzz/check.h"
#include "textutil/unicode.h"
#include "textutil/utf8.h"

namespace {

struct Line {
  bool is_stderr;
  std::string_view text;
};

std::vector<Line> SplitLines(std::string_view input) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < input.size()) {
    const size_t end = input.find('\n', start);
    const size_t stop = end == std::string_view::npos ? input.size() : end + 1;
    std::string_view text = input.substr(start, stop - start);
    const bool is_stderr = text[0] == '\x01';
    if (is_stderr) text.remove_prefix(1);
    lines.push_back({is_stderr, text});
    start = stop;
  }
  return lines;
}

bool HasMark(std::string_view line) { return line.find_first_of("=?") != std::string_view::npos; }

// The answer in `collected`, which holds a mark: from the first mark, the
// rest of its line and every line feed right after; then the characters
// from the third on, bytes outside UTF-8 as U+FFFD except in the last.
void ExpectedAnswer(std::string_view collected, bool* ok, std::string* body) {
  const size_t mark = collected.find_first_of("=?");
  size_t end = collected.find('\n', mark);
  if (end == std::string_view::npos) end = collected.size();
  while (end < collected.size() && collected[end] == '\n') ++end;
  const std::string_view match = collected.substr(mark, end - mark);

  std::vector<std::string_view> chars;
  textutil::ForEachRune(match, [&](textutil::Rune r, size_t at) {
    chars.push_back(match.substr(at, r.size));
  });
  body->clear();
  for (size_t i = 2; i < chars.size(); ++i) {
    const bool last = i + 1 == chars.size();
    if (last || textutil::DecodeRune(chars[i]).valid) {
      body->append(chars[i]);
    } else {
      textutil::AppendRune(body, textutil::kReplacementChar);
    }
  }
  *ok = match[0] == '=';
  if (*ok) *body = std::string(textutil::TrimSpace(*body));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<Line> lines = SplitLines(input);

  std::shared_ptr<botwire::GTPCommand> exchange;
  FUZZ_CHECK(botwire::NewGTPCommand(nullptr, &exchange).ok());
  FUZZ_CHECK(exchange->Version() == 0);
  // Lines of an earlier command (the "version" that could not be sent)
  // must not reach this one.
  exchange->StdOut("= early\n");
  exchange->StdErr("early\n");
  exchange->Start("genmove B");

  std::string collected, err_out;
  bool answered = false;
  for (const Line& line : lines) {
    if (line.is_stderr) {
      exchange->StdErr(line.text);
      if (!answered) err_out.append(line.text);
    } else {
      exchange->StdOut(line.text);
      if (!answered) {
        collected.append(line.text);
        answered = HasMark(line.text);
      }
    }
  }
  if (!answered) {
    // The engine ended: the link's exit line is the answer.
    const std::string exit_line = "? exit status 1";
    exchange->StdOut(exit_line);
    collected += exit_line;
  }

  botwire::gtpcommand::Result result;
  const botwire::Error err = exchange->Result("genmove B", &result);
  bool want_ok = false;
  std::string want_body;
  ExpectedAnswer(collected, &want_ok, &want_body);
  FUZZ_CHECK(result.Command == "genmove B");
  FUZZ_CHECK(result.ErrOut == err_out);
  FUZZ_CHECK(err.ok() == want_ok);
  if (want_ok) {
    FUZZ_CHECK(result.Result == want_body);
  } else {
    FUZZ_CHECK(result.Result.empty());
    FUZZ_CHECK(err.text() == want_body);
  }
  if (!answered) FUZZ_CHECK(err.text() == "exit status 1");
  return 0;
}
