/*
 * Cuts SGF text up by nested RE2 searches whose matches are views into the text searched. At each
 * level, subtracting pointers turns a match into an offset, and the next search starts right
 * behind it. Only pos_ lasts from one call of Next to the following one. ParseSgfRegex feeds these
 * tokens to ParseSgfTokens, as ParseSgf does with its own, so the two readers differ only in how
 * text is cut and cleaned.
 */
#include "stonerec/sgf_reference.h"

#include <re2/re2.h>

#include "stonerec/sgf_patterns.h"
#include "stonerec/sgfparser.h"

namespace stonerec {

namespace {

// The first match of `re` in `text` at or after `pos`, or false.
bool Find(const RE2& re, std::string_view text, size_t pos,
          std::string_view* match) {
  re2::StringPiece piece;
  if (!re.Match(text, pos, text.size(), RE2::UNANCHORED, &piece, 1)) {
    return false;
  }
  *match = std::string_view(piece.data(), piece.size());
  return true;
}

}  // namespace

bool SgfRegexTokenizer::Next(SgfToken* token) {
  token->properties.clear();
  token->values.clear();
  std::string_view match;
  if (pos_ > text_.size() || !Find(SgfTokenRegex(), text_, pos_, &match)) {
    // One past the end makes the test above fail at once on later calls; a pos_ equal to the size
    // would still start a search.
    pos_ = text_.size() + 1;
    return false;
  }
  // No alternative of the token expression matches the empty text.
  pos_ = static_cast<size_t>(match.data() - text_.data()) + match.size();
  token->text = match;
  if (match == "(") {
    token->kind = SgfTokenKind::kOpen;
    return true;
  }
  if (match == ")") {
    token->kind = SgfTokenKind::kClose;
    return true;
  }
  token->kind = SgfTokenKind::kNode;
  std::string_view property;
  for (size_t at = 0; Find(SgfPropertyRegex(), match, at, &property);) {
    at = static_cast<size_t>(property.data() - match.data()) + property.size();
    SgfProperty entry;
    std::string_view identifier;
    // A property match starts with a letter, so this search cannot fail and its result is not
    // needed.
    Find(SgfIdentifierRegex(), property, 0, &identifier);
    entry.identifier = identifier;
    entry.first_value = token->values.size();
    std::string_view value;
    for (size_t v = 0; Find(SgfValueRegex(), property, v, &value);) {
      v = static_cast<size_t>(value.data() - property.data()) + value.size();
      token->values.push_back(value);
    }
    entry.value_count = token->values.size() - entry.first_value;
    token->properties.push_back(entry);
  }
  return true;
}

std::string_view SgfRegexTokenizer::Clean(std::string_view raw,
                                          std::string* buffer) const {
  buffer->assign(raw.substr(1, raw.size() - 2));
  RE2::GlobalReplace(buffer, SgfCleanupRegex(), "");
  return *buffer;
}

Kifu ParseSgfRegex(std::string_view sgf) {
  SgfRegexTokenizer tokenizer(sgf);
  return ParseSgfTokens(sgf, &tokenizer);
}

}  // namespace stonerec
