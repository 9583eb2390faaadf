// The board coordinate conversions on arbitrary values: each result is
// compared with a plain restatement of its rule, and GTP vertices and SGF
// points written by the library must read back as the point they came from.
//
// Input (fuzz/input.h): x, y, a board size and an index, then the column,
// the board size and the row of a point for the round trip, each 8 bytes;
// the rest is a text for StoneToXY and StrToASCII.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/check.h"
#include "fuzz/input.h"
#include "stonerec/util.h"
#include "textutil/unicode.h"
#include "textutil/utf8.h"

namespace {

using Point = std::pair<int64_t, int64_t>;
constexpr Point kPass{-1, -1};

int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }

// A strict decimal int64: optional sign, at least one digit, nothing else.
bool ReadDecimal(std::string_view text, int64_t* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  // Accumulate the magnitude, which may reach 2^63 for the lowest value.
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  *out = negative ? Wrap(0 - magnitude) : Wrap(magnitude);
  return true;
}

Point ExpectedStoneToXY(std::string_view vertex, int64_t size) {
  const std::string_view text = textutil::TrimSpace(vertex);
  if (text.empty() || textutil::ToLower(text) == "pass") return kPass;
  int64_t row = 0;
  if (!ReadDecimal(text.substr(1), &row)) return kPass;
  int64_t c = textutil::ToLowerRune(static_cast<unsigned char>(text[0]));
  if (c > 'i') --c;
  return {c - 'a', Wrap(static_cast<uint64_t>(size) - static_cast<uint64_t>(row))};
}

std::string ExpectedSgfLetter(int64_t v) {
  if (v == -1) return "t";
  std::string out;
  textutil::AppendRune(&out, Wrap(uint64_t{'a'} + static_cast<uint64_t>(v)));
  return out;
}

// The column character and the row number, the whole text upper-cased.
std::string ExpectedBoardNode(int64_t x, int64_t y, int64_t size) {
  if (x == -1 && y == -1) return "pass";
  uint64_t code = uint64_t{'a'} + static_cast<uint64_t>(x);
  if (x >= 8) ++code;
  std::string text;
  textutil::AppendRune(&text, Wrap(code));
  text += std::to_string(Wrap(static_cast<uint64_t>(size) - static_cast<uint64_t>(y)));
  return textutil::ToUpper(text);
}

int64_t ExpectedStrToASCII(std::string_view point, int64_t index) {
  if (point.empty() || point == "tt") return -1;
  if (index < 0 || index >= static_cast<int64_t>(point.size())) return -1;
  return int64_t{static_cast<unsigned char>(point[static_cast<size_t>(index)])} - 'a';
}

// A vertex written for a point with x in [0, 29] and y in [0, size - 1]
// reads back as that point; a pass reads back as a pass.
void CheckBoardRoundTrip(int64_t x, int64_t y, int64_t size) {
  const std::string vertex = stonerec::CoorToBoardNode(x, y, size);
  if (stonerec::StoneToXY(vertex, size) != Point{x, y}) {
    fuzz::Show("vertex", vertex);
    FUZZ_CHECK(stonerec::StoneToXY(vertex, size) == (Point{x, y}));
  }
  FUZZ_CHECK(stonerec::StoneToXY(stonerec::CoorToBoardNode(-1, -1, size), size) == kPass);
}

// An SGF point of one-byte letters reads back through StrToASCII, except
// "tt", which is the pass.
void CheckSgfRoundTrip(int64_t x, int64_t y) {
  const std::string point = stonerec::CoorToSgfNode(x, y);
  if (point == "tt") {
    FUZZ_CHECK(stonerec::StrToASCII(point, 0) == -1);
    FUZZ_CHECK(stonerec::StrToASCII(point, 1) == -1);
    return;
  }
  // -1 is written as "t", which reads as 19.
  FUZZ_CHECK(stonerec::StrToASCII(point, 0) == (x == -1 ? 19 : x));
  FUZZ_CHECK(stonerec::StrToASCII(point, 1) == (y == -1 ? 19 : y));
}

}  // namespace

// Every point of every board up to the largest SGF size, once per run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int64_t size = 1; size <= 52; ++size) {
    for (int64_t x = 0; x < 30; ++x) {
      for (int64_t y = 0; y < size; ++y) CheckBoardRoundTrip(x, y, size);
    }
  }
  for (int64_t x = -97; x <= 30; ++x) {
    for (int64_t y = -97; y <= 30; ++y) CheckSgfRoundTrip(x, y);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const int64_t x = in.Int64();
  const int64_t y = in.Int64();
  const int64_t board = in.Int64();
  const int64_t index = in.Int64();
  const int64_t rx = in.InRange(0, 29);
  const int64_t rsize = in.InRange(1, std::numeric_limits<int64_t>::max());
  const int64_t ry = in.InRange(0, rsize - 1);
  const std::string_view text = in.Rest();

  FUZZ_CHECK(stonerec::CoorToSgfNode(x, y) == ExpectedSgfLetter(x) + ExpectedSgfLetter(y));
  FUZZ_CHECK(stonerec::CoorToBoardNode(x, y, board) == ExpectedBoardNode(x, y, board));
  if (stonerec::StoneToXY(text, board) != ExpectedStoneToXY(text, board)) {
    fuzz::Show("vertex", text);
    FUZZ_CHECK(stonerec::StoneToXY(text, board) == ExpectedStoneToXY(text, board));
  }
  FUZZ_CHECK(stonerec::StrToASCII(text, index) == ExpectedStrToASCII(text, index));
  FUZZ_CHECK(stonerec::StrToASCII(text, 0) == ExpectedStrToASCII(text, 0));
  FUZZ_CHECK(stonerec::StrToASCII(text, 1) == ExpectedStrToASCII(text, 1));
  // A vertex written for any point at all is read without harm.
  stonerec::StoneToXY(stonerec::CoorToBoardNode(x, y, board), board);

  CheckBoardRoundTrip(rx, ry, rsize);
  CheckSgfRoundTrip(x % 31, y % 31);
  return 0;
}
