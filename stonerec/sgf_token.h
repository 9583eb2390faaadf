// The tokens of an SGF text as the reader sees them, and the interface of
// the two tokenizers that produce them (the linear one in sgf_tokenizer.h
// and the plain regular-expression one in sgf_reference.h).
//
// A token is "(", ")" or a node token: ";" and the properties that follow
// it. A property is an identifier of letters and one or more bracketed
// values. Every view points into the text given to the
// tokenizer, which must outlive the tokens.
#ifndef STONEREC_SGF_TOKEN_H_
#define STONEREC_SGF_TOKEN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace stonerec {

enum class SgfTokenKind { kOpen, kClose, kNode };

// One property of a node token. Its values are
// SgfToken::values[first_value, first_value + value_count).
struct SgfProperty {
  std::string_view identifier;  // the leading letters, as written
  size_t first_value = 0;
  size_t value_count = 0;       // at least 1
};

// One token. `properties` and `values` are empty unless kind is kNode.
// Filled by SgfTokenSource::Next, which overwrites every field and reuses
// the vectors' storage; a caller may change the fields in between.
struct SgfToken {
  SgfTokenKind kind = SgfTokenKind::kOpen;
  std::string_view text;                 // the whole token
  std::vector<SgfProperty> properties;   // in text order
  std::vector<std::string_view> values;  // raw, brackets included
};

// A stream of tokens over one text, left to right. Not thread-safe; one
// reader at a time.
class SgfTokenSource {
 public:
  virtual ~SgfTokenSource() = default;

  // Fills `*token` with the next token and returns true, or returns false
  // at the end of the text (and leaves `*token` unspecified).
  virtual bool Next(SgfToken* token) = 0;

  // The value as handlers see it: `raw` without its first and last byte,
  // with every backslash-"!"-backslash removed (found from the left,
  // without overlap). The view points into `raw` or into `*buffer`, whose
  // old content may be lost (SgfTokenizer copies only a value it changes;
  // SgfRegexTokenizer copies every value); it is valid while both stay
  // unchanged. `raw` must be a value this source gave (at least two bytes)
  // and must not point into `*buffer`.
  virtual std::string_view Clean(std::string_view raw,
                                 std::string* buffer) const = 0;
};

}  // namespace stonerec

#endif  // STONEREC_SGF_TOKEN_H_
