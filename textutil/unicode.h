// Unicode white space, simple case mapping and printability, over byte
// strings read with the rules of textutil/utf8.h. Backed by utf8proc (one
// correction, see ToUpperRune); the locale never matters. All functions
// are pure and thread-safe.
#ifndef TEXTUTIL_UNICODE_H_
#define TEXTUTIL_UNICODE_H_

#include <string>
#include <string_view>
#include <vector>

namespace textutil {

// White space: the categories Zs, Zl and Zp, U+0009 to U+000D and U+0085.
bool IsSpace(char32_t code);

// Printable: letters, marks, numbers, punctuation and symbols (categories
// L*, M*, N*, P*, S*), and the ASCII space. U+FFFD counts as a symbol.
bool IsPrint(char32_t code);

// The simple (one to one) case mappings of UnicodeData: a code point
// without one maps to itself, so U+00DF (sharp s) stays as it is under
// ToUpperRune. Never case folding, never a full mapping (one character to
// several). A code that is no valid code point is returned unchanged.
char32_t ToUpperRune(char32_t code);
char32_t ToLowerRune(char32_t code);

// Maps every character of `text`; a byte that is not part of valid UTF-8
// becomes U+FFFD in the result.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

// `text` without white space at either end. Invalid bytes are not space.
std::string_view TrimSpace(std::string_view text);

// The words of `text`: the pieces between runs of white space, never empty.
// Views into `text`, which must outlive them.
std::vector<std::string_view> SplitFields(std::string_view text);

}  // namespace textutil

#endif  // TEXTUTIL_UNICODE_H_
