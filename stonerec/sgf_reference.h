// The plain regular-expression form of the SGF reader: successive RE2
// searches with the expressions of sgf_patterns.h, step by step. It is the
// reference that the linear tokenizer (sgf_tokenizer.h) is checked against.
// Its time grows with the square of the length on some texts (";A[" many
// times over), so production code uses ParseSgf instead.
#ifndef STONEREC_SGF_REFERENCE_H_
#define STONEREC_SGF_REFERENCE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "stonerec/kifu.h"
#include "stonerec/sgf_token.h"

namespace stonerec {

// Tokens by successive searches: the token expression over the whole text,
// the property expression within each node token, the identifier and the
// value expressions within each property. `text` must outlive the
// tokenizer and the tokens. Clean uses the clean-up expression.
class SgfRegexTokenizer : public SgfTokenSource {
 public:
  explicit SgfRegexTokenizer(std::string_view text) : text_(text) {}

  bool Next(SgfToken* token) override;
  std::string_view Clean(std::string_view raw,
                         std::string* buffer) const override;

 private:
  std::string_view text_;
  size_t pos_ = 0;  // where the next token search starts
};

// The record that ParseSgf gives, read through SgfRegexTokenizer.
Kifu ParseSgfRegex(std::string_view sgf);

}  // namespace stonerec

#endif  // STONEREC_SGF_REFERENCE_H_
