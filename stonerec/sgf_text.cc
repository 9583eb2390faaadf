#include "stonerec/sgf_text.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace stonerec {
namespace {

constexpr std::array<std::string_view, 20> kSimpleText = {
    "AN", "BR", "BT", "CP", "DT", "EV", "GN", "N",  "ON", "OT",
    "PB", "PC", "PW", "RE", "RO", "RU", "SO", "US", "WR", "WT"};

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// The white space bytes of SGF: blank, tab, LF, VT, FF, CR.
bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the line break at `at`: 2 for CR LF and LF CR, else 1.
size_t LineBreakLength(std::string_view text, size_t at) {
  if (at + 1 < text.size() && IsLineBreak(text[at + 1]) &&
      text[at + 1] != text[at]) {
    return 2;
  }
  return 1;
}

}  // namespace

SgfTextKind SgfTextKindOf(std::string_view identifier) {
  if (identifier == "C" || identifier == "GC") return SgfTextKind::kText;
  if (std::find(kSimpleText.begin(), kSimpleText.end(), identifier) !=
      kSimpleText.end()) {
    return SgfTextKind::kSimpleText;
  }
  return SgfTextKind::kRaw;
}

std::string_view SgfTextValue(std::string_view value, SgfTextKind kind,
                              std::string* buffer) {
  if (kind == SgfTextKind::kRaw) return value;
  const bool simple = kind == SgfTextKind::kSimpleText;
  // Most values hold nothing to change: no escape, and in SimpleText no
  // white space but blanks.
  const bool plain = std::none_of(value.begin(), value.end(), [simple](char c) {
    return c == '\\' || (simple && c != ' ' && IsWhite(c));
  });
  if (plain) return value;
  buffer->clear();
  for (size_t i = 0; i < value.size();) {
    char c = value[i];
    if (c == '\\') {
      if (++i == value.size()) break;
      c = value[i];
      if (IsLineBreak(c)) {
        i += LineBreakLength(value, i);
        continue;
      }
      ++i;
    } else if (simple && IsLineBreak(c)) {
      i += LineBreakLength(value, i);
    } else {
      ++i;
    }
    buffer->push_back(simple && IsWhite(c) ? ' ' : c);
  }
  return *buffer;
}

}  // namespace stonerec
