// The five regular expressions that define how SGF text is cut up, and
// their compiled forms. "\s" is blank, tab, line feed, form feed or
// carriage return; the expressions are compiled over bytes (Latin-1), so
// every byte is one character and "(.|\s)" is any byte.
//
//   token:      "(", ")", or ";" followed by properties, each optionally
//               preceded by white space
//   property:   capital letters and one or more values, each optionally
//               preceded by white space
//   identifier: the capital letters
//   value:      "[]", or "[" and as few bytes as possible (at least one)
//               up to the first "]" that follows a byte other than "\"
//   clean-up:   backslash, "!", backslash
//
// The compiled expressions are built on first use and never destroyed;
// they may be used from any thread.
#ifndef STONEREC_SGF_PATTERNS_H_
#define STONEREC_SGF_PATTERNS_H_

#include <re2/re2.h>

#include <string_view>

namespace stonerec {

inline constexpr std::string_view kSgfTokenPattern =
    R"(\(|\)|(;(\s*[A-Z]+(\s*((\[\])|(\[(.|\s)*?([^\\]\]))))+)*))";
inline constexpr std::string_view kSgfPropertyPattern =
    R"([A-Z]+(\s*((\[\])|(\[(.|\s)*?([^\\]\]))))+)";
inline constexpr std::string_view kSgfIdentifierPattern = R"([A-Z]+)";
inline constexpr std::string_view kSgfValuePattern =
    R"((\[\])|(\[(.|\s)*?([^\\]\])))";
inline constexpr std::string_view kSgfCleanupPattern = R"(\\(!\\))";

const RE2& SgfTokenRegex();
const RE2& SgfPropertyRegex();
const RE2& SgfIdentifierRegex();
const RE2& SgfValueRegex();
const RE2& SgfCleanupRegex();

}  // namespace stonerec

#endif  // STONEREC_SGF_PATTERNS_H_
