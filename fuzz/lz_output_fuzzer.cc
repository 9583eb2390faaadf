// Both analysis readers on arbitrary text, board size and move limit.
//
// Input (fuzz/input.h): the board size (8 bytes), whether a limit is given
// (the low bit of 1 byte), the limit (8 bytes), then the analysis text.
//
// Beside running without a crash, a leak or undefined behaviour, each
// reader must give:
//   - one record for each line that holds "->", and the first record's win
//     rate (0 without records);
//   - Select trimmed and holding no "->", and no LCB from ParseLZOutput;
//   - Diagrams no longer than the limit (10 when none is given), each entry
//     two characters of valid UTF-8, and each the start of the Diagram the
//     same line gives without a limit (only the first value of the limit
//     list counts);
// and both readers the same Select, Times and WineRate for every line,
// which they cut alike; CountAnalysisCandidates the length of their lists.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/input.h"
#include "stonerec/analysis_form.h"
#include "stonerec/parse_lz_output.h"
#include "textutil/unicode.h"
#include "textutil/utf8.h"

namespace {

using stonerec::AIOutput;
using stonerec::LZOutput;

// Equal as values, or both not-a-number ("nan" is a number to the readers).
bool SameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

size_t CandidateLines(std::string_view text) {
  size_t count = 0;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start).find("->") != std::string_view::npos) {
      ++count;
    }
    start = end + 1;
  }
  return count;
}

// Two valid characters: what CoorToSgfNode makes of any point.
bool IsPoint(std::string_view point) {
  int characters = 0;
  while (!point.empty()) {
    const textutil::Rune r = textutil::DecodeRune(point);
    if (!r.valid) return false;
    point.remove_prefix(r.size);
    ++characters;
  }
  return characters == 2;
}

// `limited` read with `limit` (most moves kept), `open` from the same text
// with no limit at all.
void CheckRecords(std::string_view text, const LZOutput& limited,
                  const LZOutput& open, int64_t limit, bool with_lcb) {
  FUZZ_CHECK(limited.first.size() == CandidateLines(text));
  FUZZ_CHECK(open.first.size() == limited.first.size());
  FUZZ_CHECK(SameDouble(limited.second, limited.first.empty()
                                            ? 0
                                            : limited.first[0].WineRate));
  const size_t most = limit <= 0 ? 0 : static_cast<size_t>(limit);
  for (size_t i = 0; i < limited.first.size(); ++i) {
    const AIOutput& a = limited.first[i];
    const AIOutput& b = open.first[i];
    FUZZ_CHECK(textutil::TrimSpace(a.Select) == a.Select);
    FUZZ_CHECK(a.Select.find("->") == std::string::npos);
    FUZZ_CHECK(with_lcb || a.LCB == 0);
    FUZZ_CHECK(a.Select == b.Select && a.Times == b.Times);
    FUZZ_CHECK(SameDouble(a.WineRate, b.WineRate) &&
               SameDouble(a.Chance, b.Chance) && SameDouble(a.LCB, b.LCB));
    FUZZ_CHECK(a.Diagram.size() <= most && a.Diagram.size() <= b.Diagram.size());
    for (size_t m = 0; m < a.Diagram.size(); ++m) {
      FUZZ_CHECK(IsPoint(a.Diagram[m]));
      FUZZ_CHECK(a.Diagram[m] == b.Diagram[m]);
    }
    if (a.Diagram.size() < most) FUZZ_CHECK(a.Diagram.size() == b.Diagram.size());
  }
}

using Reader = LZOutput (*)(std::string_view, int64_t,
                            std::initializer_list<int64_t>);

LZOutput Read(Reader reader, std::string_view text, int64_t board,
              bool has_limit, int64_t limit) {
  const LZOutput got = has_limit ? reader(text, board, {limit}) : reader(text, board, {});
  if (has_limit) {
    // Only the first value of the list counts.
    const LZOutput again = reader(text, board, {limit, 3});
    FUZZ_CHECK(again.first.size() == got.first.size());
    for (size_t i = 0; i < got.first.size(); ++i) {
      FUZZ_CHECK(again.first[i].Diagram == got.first[i].Diagram);
    }
  }
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const int64_t board = in.Int64();
  const bool has_limit = (in.Byte() & 1) != 0;
  const int64_t given = in.Int64();
  const int64_t limit = has_limit ? given : 10;  // the readers' default
  const std::string_view text = in.Rest();
  constexpr int64_t kOpen = std::numeric_limits<int64_t>::max();

  const LZOutput older = Read(stonerec::ParseLZOutput, text, board, has_limit, limit);
  CheckRecords(text, older, stonerec::ParseLZOutput(text, board, {kOpen}), limit,
               /*with_lcb=*/false);
  const LZOutput v17 = Read(stonerec::ParseLZOutputV17, text, board, has_limit, limit);
  CheckRecords(text, v17, stonerec::ParseLZOutputV17(text, board, {kOpen}), limit,
               /*with_lcb=*/true);

  FUZZ_CHECK(stonerec::CountAnalysisCandidates(stonerec::AnalysisForm::kOlder, text) ==
             older.first.size());
  FUZZ_CHECK(stonerec::CountAnalysisCandidates(stonerec::AnalysisForm::kLcb, text) ==
             v17.first.size());
  for (size_t i = 0; i < older.first.size(); ++i) {
    const AIOutput& a = older.first[i];
    const AIOutput& b = v17.first[i];
    FUZZ_CHECK(a.Select == b.Select && a.Times == b.Times);
    FUZZ_CHECK(SameDouble(a.WineRate, b.WineRate));
  }
  return 0;
}
