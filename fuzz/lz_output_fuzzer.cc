// Both analysis readers on arbitrary text, board size and move limit.
//
// Input (fuzz/input.h): the board size (8 bytes), whether a limit is given
// (the low bit of 1 byte), the limit (8 bytes), then the analysis text.
//
// Each reader must give, for every line that holds "->", in order, the
// record that a plain reading of the cutting rules gives (split, remove,
// trim and read, piece by piece; a part that is missing reads as empty
// text), and the first record's win rate.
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
#include "stonerec/util.h"
#include "textutil/number.h"
#include "textutil/strings.h"
#include "textutil/unicode.h"

namespace {

using stonerec::AIOutput;

// Equal as values, or both not-a-number ("nan" is a number to the readers).
bool SameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

int64_t Int(std::string_view text) {
  int64_t v = 0;
  return textutil::ParseInt64(textutil::TrimSpace(text), &v) == textutil::NumberStatus::kOk ? v
                                                                                            : 0;
}

double Float(std::string_view text) {
  double v = 0;
  return textutil::ParseFloat64(textutil::TrimSpace(text), &v) == textutil::NumberStatus::kOk
             ? v
             : 0;
}

// Piece `i` of `pieces`, or the empty text.
std::string_view PieceOr(const std::vector<std::string_view>& pieces, size_t i) {
  return i < pieces.size() ? pieces[i] : std::string_view();
}

AIOutput PlainRecord(std::string_view line, int64_t size, int64_t limit, bool v17) {
  AIOutput out;
  const std::vector<std::string_view> sides = textutil::Split(line, "->");
  out.Select = std::string(textutil::TrimSpace(sides[0]));
  const std::vector<std::string_view> parts =
      textutil::Split(textutil::TrimSpace(PieceOr(sides, 1)), "(");
  out.Times = Int(PieceOr(parts, 0));
  out.WineRate = Float(
      textutil::ReplaceAll(textutil::ReplaceAll(PieceOr(parts, 1), "V:", ""), "%)", ""));
  size_t prior = 2;
  if (v17) {
    const std::string bound = textutil::ReplaceAll(PieceOr(parts, 2), "LCB:", "");
    out.LCB = Float(textutil::Split(bound, "%)")[0]);
    prior = 3;
  }
  const std::string rest = textutil::ReplaceAll(PieceOr(parts, prior), "N:", "");
  const std::vector<std::string_view> q = textutil::Split(rest, "%)");
  out.Chance = Float(q[0]);
  const std::vector<std::string_view> words =
      textutil::SplitFields(textutil::TrimSpace(PieceOr(q, 1)));
  if (!words.empty() && words[0] == "PV:") {
    for (size_t i = 1; i < words.size() && static_cast<int64_t>(i) <= limit; ++i) {
      const auto [x, y] = stonerec::StoneToXY(words[i], size);
      out.Diagram.push_back(stonerec::CoorToSgfNode(x, y));
    }
  }
  return out;
}

stonerec::LZOutput PlainReader(std::string_view text, int64_t size, int64_t limit, bool v17) {
  stonerec::LZOutput out{{}, 0};
  for (std::string_view line : textutil::Split(text, "\n")) {
    if (line.find("->") == std::string_view::npos) continue;
    out.first.push_back(PlainRecord(line, size, limit, v17));
  }
  if (!out.first.empty()) out.second = out.first[0].WineRate;
  return out;
}

void CheckSame(const stonerec::LZOutput& got, const stonerec::LZOutput& want) {
  FUZZ_CHECK(got.first.size() == want.first.size());
  FUZZ_CHECK(SameDouble(got.second, want.second));
  for (size_t i = 0; i < got.first.size(); ++i) {
    const AIOutput& a = got.first[i];
    const AIOutput& b = want.first[i];
    FUZZ_CHECK(a.Select == b.Select);
    FUZZ_CHECK(a.Times == b.Times);
    FUZZ_CHECK(SameDouble(a.WineRate, b.WineRate));
    FUZZ_CHECK(SameDouble(a.Chance, b.Chance));
    FUZZ_CHECK(SameDouble(a.LCB, b.LCB));
    FUZZ_CHECK(a.Diagram == b.Diagram);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const int64_t board = in.Int64();
  const bool has_limit = (in.Byte() & 1) != 0;
  const int64_t limit = in.Int64();
  const std::string_view text = in.Rest();

  const int64_t most = has_limit ? limit : 10;
  // Only the first value of the limit list counts.
  CheckSame(has_limit ? stonerec::ParseLZOutput(text, board, {limit, 3})
                      : stonerec::ParseLZOutput(text, board),
            PlainReader(text, board, most, false));
  CheckSame(has_limit ? stonerec::ParseLZOutputV17(text, board, {limit})
                      : stonerec::ParseLZOutputV17(text, board),
            PlainReader(text, board, most, true));
  return 0;
}
