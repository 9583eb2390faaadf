#include "textutil/unicode.h"

#include <utf8proc.h>

#include "textutil/utf8.h"

namespace textutil {

bool IsSpace(char32_t code) {
  if ((code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85) {
    return true;
  }
  if (code < 0x80) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(code))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

bool IsPrint(char32_t code) {
  if (code == 0x20) return true;
  if (!IsValidCodePoint(code)) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(code))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT: case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF: case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK: case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

namespace {

// U+00DF, the sharp s. Its upper case is the two letters "SS", a full
// mapping only, so the simple mapping leaves it alone; utf8proc gives it
// the capital sharp s U+1E9E instead. At every other code point utf8proc's
// upper and lower case are the simple mappings (checked for utf8proc 2.8,
// Unicode 15.0: the tests compare both with UnicodeData.txt over all of
// Unicode).
constexpr char32_t kSharpS = 0xDF;

}  // namespace

char32_t ToUpperRune(char32_t code) {
  if (code < 0x80) {  // ASCII maps only its letters, without a table look-up
    return code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code;
  }
  if (code == kSharpS || !IsValidCodePoint(code)) return code;
  return static_cast<char32_t>(
      utf8proc_toupper(static_cast<utf8proc_int32_t>(code)));
}

char32_t ToLowerRune(char32_t code) {
  if (code < 0x80) {
    return code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code;
  }
  if (!IsValidCodePoint(code)) return code;
  return static_cast<char32_t>(
      utf8proc_tolower(static_cast<utf8proc_int32_t>(code)));
}

namespace {

template <typename Map>
std::string MapRunes(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  ForEachRune(text, [&](Rune r, std::size_t) { AppendRune(&out, map(r.code)); });
  return out;
}

}  // namespace

std::string ToUpper(std::string_view text) {
  return MapRunes(text, ToUpperRune);
}

std::string ToLower(std::string_view text) {
  return MapRunes(text, ToLowerRune);
}

namespace {

// The start of the character that ends at `end`, when it is white space;
// std::string_view::npos otherwise. `end` must be a character boundary.
// Only a valid sequence can be white space, and a valid sequence ending at
// `end` is always a character of its own (the bytes it covers after its
// lead are continuation bytes, where no other character can begin), so the
// last character is found by looking back at most four bytes.
std::size_t TrailingSpaceStart(std::string_view text, std::size_t begin,
                               std::size_t end) {
  const unsigned char last = static_cast<unsigned char>(text[end - 1]);
  if (last < 0x80) {
    return IsSpace(last) ? end - 1 : std::string_view::npos;
  }
  const std::size_t lowest = end - begin > 4 ? end - 4 : begin;
  for (std::size_t p = end - 1; p-- > lowest;) {
    const Rune r = DecodeRune(text.substr(p, end - p));
    if (r.valid && p + r.size == end) {
      return IsSpace(r.code) ? p : std::string_view::npos;
    }
  }
  return std::string_view::npos;  // an invalid byte, never space
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto byte = static_cast<unsigned char>(text[begin]);
    if (byte < 0x80) {  // a character of its own: no decoding needed
      if (!IsSpace(byte)) break;
      ++begin;
      continue;
    }
    Rune r = DecodeRune(text.substr(begin));
    if (!r.valid || !IsSpace(r.code)) break;
    begin += r.size;
  }
  // Walk back over trailing white space, one character at a time; the
  // bytes in between are never read.
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = TrailingSpaceStart(text, begin, end);
    if (start == std::string_view::npos) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  std::size_t start = 0;
  bool in_word = false;
  while (i < text.size()) {
    Rune r = DecodeRune(text.substr(i));
    const bool space = r.valid && IsSpace(r.code);
    if (space && in_word) {
      fields.push_back(text.substr(start, i - start));
      in_word = false;
    } else if (!space && !in_word) {
      start = i;
      in_word = true;
    }
    i += r.size;
  }
  if (in_word) fields.push_back(text.substr(start));
  return fields;
}

}  // namespace textutil
