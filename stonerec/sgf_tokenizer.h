// The SGF tokenizer that ParseSgf uses: one forward pass that gives
// exactly the tokens, properties and values of the regular expressions in
// sgf_patterns.h (as SgfRegexTokenizer finds them), in time linear in the
// length of the text and with no memory beyond the token it fills.
//
// The expressions can leave a value open: "[" with no closing "]" behind
// it. Searching for the close again from every such "[" is what makes
// repeated searches quadratic. Whether a "]" closes a value does not depend
// on where the value opened: it closes one exactly when an even number of
// backslashes stands right before it (the byte before that run is a "[" or
// a byte taken alone or as an escaped one, so the run pairs up from its
// start). So the constructor finds once where the last close lies; a "["
// at or after it opens no value, and any other "[" scans forward only over
// bytes that then belong to its value.
#ifndef STONEREC_SGF_TOKENIZER_H_
#define STONEREC_SGF_TOKENIZER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "stonerec/sgf_token.h"

namespace stonerec {

class SgfTokenizer : public SgfTokenSource {
 public:
  // `text` must outlive the tokenizer and the tokens it gives.
  explicit SgfTokenizer(std::string_view text);

  bool Next(SgfToken* token) override;
  std::string_view Clean(std::string_view raw,
                         std::string* buffer) const override;

 private:
  // The end (one past the "]") of the value that starts with the "[" at
  // `open`, or npos when no value starts there.
  size_t ValueEnd(size_t open) const;

  std::string_view text_;
  size_t pos_ = 0;  // where the next token search starts
  // The position of the last "]" with an even number of backslashes right
  // before it, or npos: no value can end behind it.
  size_t last_close_;
};

}  // namespace stonerec

#endif  // STONEREC_SGF_TOKENIZER_H_
