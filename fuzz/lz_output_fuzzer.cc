// Both analysis readers on arbitrary text, board size and move limit.
//
// Input (fuzz/input.h): the board size (8 bytes), whether a limit is given
// (the low bit of 1 byte), the limit (8 bytes), then the analysis text. Checked: one record per line
// that holds "->", in order; the first win rate is the first record's;
// every line of play respects the limit and holds SGF points; the parts
// that the two readers read alike (move, visits, win rate) agree.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/input.h"
#include "stonerec/parse_lz_output.h"
#include "textutil/number.h"
#include "textutil/unicode.h"
#include "textutil/utf8.h"

namespace {

// Equal as values, or both not-a-number ("nan" is a number to the readers).
bool SameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// The candidate lines: those that hold "->", split at line feeds only.
std::vector<std::string_view> CandidateLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.find("->") != std::string_view::npos) lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// A code point count of exactly two: what CoorToSgfNode writes.
bool IsSgfPointText(std::string_view point) {
  size_t runes = 0;
  bool valid = true;
  textutil::ForEachRune(point, [&](textutil::Rune r, size_t) {
    ++runes;
    valid = valid && r.valid;
  });
  return valid && runes == 2;
}

// The visit count as the readers see it: the text between the first "->"
// and the next, trimmed, up to its first "(", trimmed and read strictly.
int64_t ExpectedTimes(std::string_view line) {
  std::string_view rest = line.substr(line.find("->") + 2);
  rest = rest.substr(0, rest.find("->"));
  rest = textutil::TrimSpace(rest);
  rest = textutil::TrimSpace(rest.substr(0, rest.find('(')));
  int64_t times = 0;
  if (textutil::ParseInt64(rest, &times) != textutil::NumberStatus::kOk) return 0;
  return times;
}

void CheckOutput(const stonerec::LZOutput& out, const std::vector<std::string_view>& lines,
                 int64_t max_moves, bool v17) {
  const auto& records = out.first;
  FUZZ_CHECK(records.size() == lines.size());
  FUZZ_CHECK(SameDouble(out.second, records.empty() ? 0.0 : records[0].WineRate));
  for (size_t i = 0; i < records.size(); ++i) {
    const stonerec::AIOutput& record = records[i];
    const std::string_view line = lines[i];
    FUZZ_CHECK(record.Select == textutil::TrimSpace(line.substr(0, line.find("->"))));
    FUZZ_CHECK(record.Times == ExpectedTimes(line));
    FUZZ_CHECK(static_cast<int64_t>(record.Diagram.size()) <= max_moves);
    for (const std::string& point : record.Diagram) FUZZ_CHECK(IsSgfPointText(point));
    if (!v17) FUZZ_CHECK(record.LCB == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const int64_t board = in.Int64();
  const bool has_limit = (in.Byte() & 1) != 0;
  const int64_t limit = in.Int64();
  const std::string_view text = in.Rest();

  const std::vector<std::string_view> lines = CandidateLines(text);
  const int64_t max_moves = has_limit ? (limit < 0 ? 0 : limit) : 10;
  const stonerec::LZOutput old_form =
      has_limit ? stonerec::ParseLZOutput(text, board, {limit})
                : stonerec::ParseLZOutput(text, board);
  const stonerec::LZOutput new_form =
      has_limit ? stonerec::ParseLZOutputV17(text, board, {limit, 3})
                : stonerec::ParseLZOutputV17(text, board);
  CheckOutput(old_form, lines, max_moves, false);
  CheckOutput(new_form, lines, max_moves, true);

  // Both readers read the move, the visits and the win rate the same way.
  for (size_t i = 0; i < lines.size(); ++i) {
    const stonerec::AIOutput& a = old_form.first[i];
    const stonerec::AIOutput& b = new_form.first[i];
    FUZZ_CHECK(a.Select == b.Select);
    FUZZ_CHECK(a.Times == b.Times);
    FUZZ_CHECK(SameDouble(a.WineRate, b.WineRate));
  }
  return 0;
}
