#include "stonerec/sgf_tokenizer.h"

#include <cstddef>
#include <string_view>

namespace stonerec {

namespace {

constexpr size_t npos = std::string_view::npos;

// The bytes of "\s" in the expressions: blank, tab, line feed, form feed,
// carriage return (the vertical tab, between the last two, is not one).
bool IsBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r' && c != '\v');
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

SgfTokenizer::SgfTokenizer(std::string_view text)
    : text_(text), last_close_(npos) {
  for (size_t p = text_.size(); p-- > 0;) {
    if (text_[p] != ']') continue;
    size_t backslashes = 0;
    while (backslashes < p && text_[p - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) {
      last_close_ = p;
      break;
    }
    // Every byte of the run is passed once: the search goes on before it.
    p -= backslashes;
  }
}

inline size_t SgfTokenizer::ValueEnd(size_t open) const {
  const char* const data = text_.data();
  const size_t n = text_.size();
  if (open >= n || data[open] != '[') return npos;
  // There is no close when last_close_, the last one, lies before
  // open + 1; else the scan stops at last_close_ at the latest, and every
  // byte it passes belongs to the value, so no byte is scanned twice.
  if (last_close_ == npos || last_close_ < open + 1) return npos;
  size_t q = open + 1;
  while (data[q] != ']') q += data[q] == '\\' ? 2 : 1;
  return q + 1;
}

bool SgfTokenizer::Next(SgfToken* token) {
  token->properties.clear();
  token->values.clear();
  const char* const data = text_.data();
  const size_t n = text_.size();
  size_t start = pos_;
  while (start < n && data[start] != '(' && data[start] != ')' &&
         data[start] != ';') {
    ++start;
  }
  if (start >= n) {
    pos_ = n;
    return false;
  }
  if (data[start] != ';') {
    token->kind = data[start] == '(' ? SgfTokenKind::kOpen : SgfTokenKind::kClose;
    token->text = std::string_view(data + start, 1);
    pos_ = start + 1;
    return true;
  }
  token->kind = SgfTokenKind::kNode;
  size_t end = start + 1;  // end of the token so far
  while (true) {
    size_t ident = end;
    while (ident < n && IsBlank(data[ident])) ++ident;
    size_t ident_end = ident;
    while (ident_end < n && IsLetter(data[ident_end])) ++ident_end;
    if (ident_end == ident) break;
    // Each value may follow white space, the first one as well as the
    // others. White space after the last value is not part of the
    // property; the next property's search passes over it once more.
    size_t after = ident_end;  // end of the property so far
    const size_t first = token->values.size();
    while (true) {
      size_t open = after;
      while (open < n && IsBlank(data[open])) ++open;
      const size_t value_end = ValueEnd(open);
      if (value_end == npos) break;
      token->values.emplace_back(data + open, value_end - open);
      after = value_end;
    }
    if (token->values.size() == first) break;
    token->properties.push_back(
        {std::string_view(data + ident, ident_end - ident), first,
         token->values.size() - first});
    end = after;
  }
  token->text = std::string_view(data + start, end - start);
  pos_ = end;
  return true;
}

std::string_view SgfTokenizer::Clean(std::string_view raw,
                                     std::string* buffer) const {
  const std::string_view content = raw.substr(1, raw.size() - 2);
  constexpr std::string_view kMark = "\\!\\";
  size_t at = content.find(kMark);
  // Nearly every value holds no mark and is its content as it stands.
  if (at == npos) return content;
  buffer->clear();
  size_t from = 0;
  for (; at != npos; at = content.find(kMark, from)) {
    buffer->append(content, from, at - from);
    from = at + kMark.size();
  }
  buffer->append(content, from, npos);
  return *buffer;
}

}  // namespace stonerec
