/*
 * Turns bytes into code points and back, one character at a time. DecodeRune reports a bad byte as
 * a Rune of size 1, so a ForEachRune walk moves on and retries at the very next byte. ValidUtf8
 * relies on that walk and uses AppendRune for the replacements.
 */
#include "textutil/utf8.h"

namespace textutil {

Rune DecodeRune(std::string_view text) {
  const auto b = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const Rune bad{kReplacementChar, 1, false};
  const unsigned char b0 = b(0);
  if (b0 < 0x80) return Rune{b0, 1, true};
  std::size_t need;
  char32_t code;
  char32_t min;
  // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could start only overlong forms, so
  // none of them may lead.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, code = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3, code = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    return bad;
  }
  // Must precede the loop, which would otherwise read past the end.
  if (text.size() < need) return bad;
  for (std::size_t i = 1; i < need; ++i) {
    if ((b(i) & 0xC0) != 0x80) return bad;
    code = (code << 6) | (b(i) & 0x3F);
  }
  // E0 80 80 decodes to 0, below min 0x800, hence overlong; ED A0 80 gives the surrogate 0xD800.
  if (code < min || !IsValidCodePoint(code)) return bad;
  return Rune{code, need, true};
}

bool IsValidCodePoint(int64_t code) {
  return code >= 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

void AppendRune(std::string* out, int64_t code) {
  if (!IsValidCodePoint(code)) code = kReplacementChar;
  const auto c = static_cast<uint32_t>(code);
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachRune(text, [&](Rune r, std::size_t offset) {
    // Tests the flag, not the code, because a genuine U+FFFD is valid input.
    if (r.valid) {
      out.append(text.substr(offset, r.size));
    } else {
      AppendRune(&out, kReplacementChar);
    }
  });
  return out;
}

}  // namespace textutil
