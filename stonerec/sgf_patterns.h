// The five regular expressions that define how SGF text is cut up, and
// their compiled forms. "\s" is blank, tab, line feed, form feed or
// carriage return; the expressions are compiled over bytes (Latin-1), so
// every byte is one character and "(.|\s)" is any byte.
//
//   token:      "(", ")", or ";" followed by properties, each optionally
//               preceded by white space
//   property:   letters and one or more values, each optionally preceded
//               by white space
//   identifier: the letters (older records write "CoPyright" for "CP";
//               the reader keeps the capitals, see sgfparser.h)
//   value:      "[", then any bytes where a backslash takes the byte after
//               it along (so "\]" and "\\" are two bytes of the value),
//               up to the first "]" that no backslash takes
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
    R"(\(|\)|(;(\s*[A-Za-z]+(\s*\[([^\\\]]|\\(.|\s))*\])+)*))";
inline constexpr std::string_view kSgfPropertyPattern =
    R"([A-Za-z]+(\s*\[([^\\\]]|\\(.|\s))*\])+)";
inline constexpr std::string_view kSgfIdentifierPattern = R"([A-Za-z]+)";
inline constexpr std::string_view kSgfValuePattern =
    R"(\[([^\\\]]|\\(.|\s))*\])";
inline constexpr std::string_view kSgfCleanupPattern = R"(\\(!\\))";

const RE2& SgfTokenRegex();
const RE2& SgfPropertyRegex();
const RE2& SgfIdentifierRegex();
const RE2& SgfValueRegex();
const RE2& SgfCleanupRegex();

}  // namespace stonerec

#endif  // STONEREC_SGF_PATTERNS_H_
