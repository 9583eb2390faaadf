// Byte-wise splitting and replacing, with the usual semantics of a
// separator search from the left: Split("a(b(", "(") is {"a", "b", ""} and
// Split("", "(") is {""}. Pure functions; the views point into `text`.
#ifndef TEXTUTIL_STRINGS_H_
#define TEXTUTIL_STRINGS_H_

#include <string>
#include <string_view>
#include <vector>

namespace textutil {

// The pieces of `text` between non-overlapping occurrences of `sep`, found
// from the left; one more piece than occurrences. `sep` must not be empty.
std::vector<std::string_view> Split(std::string_view text, std::string_view sep);

// `text` with every non-overlapping occurrence of `from` (not empty),
// found from the left, replaced by `to`.
std::string ReplaceAll(std::string_view text, std::string_view from,
                       std::string_view to);

}  // namespace textutil

#endif  // TEXTUTIL_STRINGS_H_
