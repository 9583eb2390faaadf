#include "stonerec/sgf_tokenizer.h"

#include <cstring>

namespace stonerec {

namespace {

constexpr size_t npos = std::string_view::npos;

// The bytes of "\s" in the expressions.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

SgfTokenizer::SgfTokenizer(std::string_view text)
    : text_(text), last_close_(npos) {
  for (size_t r = text_.size(); r >= 2; --r) {
    if (text_[r - 1] == ']' && text_[r - 2] != '\\') {
      last_close_ = r - 2;
      break;
    }
  }
}

size_t SgfTokenizer::ValueEnd(size_t open) const {
  const size_t n = text_.size();
  // "[]" is tried first and wins wherever it matches.
  if (open + 1 < n && text_[open + 1] == ']') return open + 2;
  // Otherwise the shortest "[", one or more bytes, a byte other than "\",
  // "]": the first q >= open + 1 with text_[q] != '\\', text_[q + 1] == ']'.
  if (last_close_ == npos || last_close_ < open + 1) return npos;
  const char* data = text_.data();
  size_t r = open + 2;  // candidate position of the closing "]"
  while (true) {
    // last_close_ + 1 >= r holds a closing "]", so the search finds one.
    const void* hit = std::memchr(data + r, ']', n - r);
    r = static_cast<size_t>(static_cast<const char*>(hit) - data);
    if (data[r - 1] != '\\') return r + 1;
    ++r;
  }
}

bool SgfTokenizer::Next(SgfToken* token) {
  token->properties.clear();
  token->values.clear();
  const size_t n = text_.size();
  const char* data = text_.data();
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
    token->text = text_.substr(start, 1);
    pos_ = start + 1;
    return true;
  }
  token->kind = SgfTokenKind::kNode;
  size_t end = start + 1;  // end of the token so far
  while (true) {
    size_t ident = end;
    while (ident < n && IsBlank(data[ident])) ++ident;
    size_t ident_end = ident;
    while (ident_end < n && IsCapital(data[ident_end])) ++ident_end;
    if (ident_end == ident) break;
    size_t open = ident_end;
    while (open < n && IsBlank(data[open])) ++open;
    if (open >= n || data[open] != '[') break;
    size_t value_end = ValueEnd(open);
    if (value_end == npos) break;
    SgfProperty property;
    property.identifier = text_.substr(ident, ident_end - ident);
    property.first_value = token->values.size();
    while (true) {
      token->values.push_back(text_.substr(open, value_end - open));
      open = value_end;
      if (open >= n || data[open] != '[') break;
      value_end = ValueEnd(open);
      if (value_end == npos) break;
    }
    property.value_count = token->values.size() - property.first_value;
    token->properties.push_back(property);
    end = open;
  }
  token->text = text_.substr(start, end - start);
  pos_ = end;
  return true;
}

void SgfTokenizer::Clean(std::string_view raw, std::string* out) const {
  std::string_view content = raw.substr(1, raw.size() - 2);
  constexpr std::string_view kMark = "\\!\\";
  out->clear();
  size_t from = 0;
  for (size_t at; (at = content.find(kMark, from)) != npos; from = at + 3) {
    out->append(content, from, at - from);
  }
  out->append(content, from, npos);
}

}  // namespace stonerec
