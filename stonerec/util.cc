#include "stonerec/util.h"

#include "textutil/number.h"
#include "textutil/unicode.h"
#include "textutil/utf8.h"

namespace stonerec {
namespace {

// Wrapping arithmetic on values that come from outside: the sums are done
// in uint64_t, where overflow is defined, and converted back (modular since
// C++20).
int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) +
                              static_cast<uint64_t>(b));
}

int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) -
                              static_cast<uint64_t>(b));
}

constexpr int64_t kCodeA = 97;  // 'a'
constexpr int64_t kCodeI = 105;  // 'i', the column letter that is left out

bool IsPass(std::string_view trimmed) {
  // Only the ASCII letters lower-case to "p", "a" and "s", so a text of any
  // other byte length cannot become "pass"; the length test spares the
  // mapping for every ordinary vertex.
  return trimmed.size() == 4 && textutil::ToLower(trimmed) == "pass";
}

}  // namespace

std::pair<int64_t, int64_t> StoneToXY(std::string_view vertex, int64_t size) {
  const std::pair<int64_t, int64_t> pass{-1, -1};
  const std::string_view text = textutil::TrimSpace(vertex);
  if (text.empty() || IsPass(text)) return pass;
  int64_t row = 0;
  if (textutil::ParseInt64(text.substr(1), &row) !=
      textutil::NumberStatus::kOk) {
    return pass;
  }
  int64_t c = textutil::ToLowerRune(static_cast<unsigned char>(text[0]));
  if (c > kCodeI) --c;
  return {c - kCodeA, WrapSub(size, row)};
}

std::string CoorToSgfNode(int64_t x, int64_t y) {
  std::string out;
  for (int64_t v : {x, y}) {
    if (v == -1) {
      out.push_back('t');
    } else {
      textutil::AppendRune(&out, WrapAdd(kCodeA, v));
    }
  }
  return out;
}

std::string CoorToBoardNode(int64_t x, int64_t y, int64_t size) {
  if (x == -1 && y == -1) return "pass";
  int64_t code = WrapAdd(kCodeA, x);
  if (x >= 8) code = WrapAdd(code, 1);
  // Only the column character can change under upper-casing: the row is
  // digits and perhaps a "-". A code that is no character is written as
  // U+FFFD, which upper-casing keeps.
  if (textutil::IsValidCodePoint(code)) {
    code = textutil::ToUpperRune(static_cast<char32_t>(code));
  }
  std::string out;
  textutil::AppendRune(&out, code);
  out += std::to_string(WrapSub(size, y));
  return out;
}

int64_t StrToASCII(std::string_view point, int64_t index) {
  if (point.empty() || point == "tt") return -1;
  if (index < 0 || static_cast<uint64_t>(index) >= point.size()) return -1;
  const auto byte =
      static_cast<unsigned char>(point[static_cast<std::size_t>(index)]);
  return int64_t{byte} - kCodeA;
}

}  // namespace stonerec
