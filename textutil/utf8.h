// Code point iteration over byte strings that are meant to hold UTF-8.
//
// Texts in this system are byte strings: engines and game records write
// whatever bytes they like. Each byte that is not part of a valid UTF-8
// sequence counts as one character of its own, which reads as U+FFFD.
// All functions are pure and may be called from any thread.
#ifndef TEXTUTIL_UTF8_H_
#define TEXTUTIL_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace textutil {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded character: its code point and how many bytes it took.
// `valid` is false for a byte that starts no valid sequence; such a byte
// takes exactly one byte and reads as kReplacementChar.
struct Rune {
  char32_t code;
  std::size_t size;
  bool valid;
};

// Decodes the character at the start of `text`. `text` must not be empty.
// Overlong forms, surrogates and codes above U+10FFFF are invalid.
Rune DecodeRune(std::string_view text);

// True when `code` is a Unicode scalar value (0..U+10FFFF, no surrogate).
bool IsValidCodePoint(int64_t code);

// Appends the UTF-8 form of `code`; a code that is no valid scalar value
// (negative, a surrogate, above U+10FFFF) appends U+FFFD instead.
void AppendRune(std::string* out, int64_t code);

// `text` with each byte that starts no valid sequence replaced by U+FFFD
// (so a sequence cut short becomes one U+FFFD per byte); valid UTF-8 comes
// back unchanged.
std::string ValidUtf8(std::string_view text);

// Calls fn(Rune, offset) for each character of `text`, in order.
template <typename Fn>
void ForEachRune(std::string_view text, Fn&& fn) {
  std::size_t i = 0;
  while (i < text.size()) {
    Rune r = DecodeRune(text.substr(i));
    fn(r, i);
    i += r.size;
  }
}

}  // namespace textutil

#endif  // TEXTUTIL_UTF8_H_
