// The analysis readers of stonerec/parse_lz_output.h written step by step
// with the plain text tools (Split, ReplaceAll, TrimSpace, SplitFields),
// each cut in a text of its own. They are slow and meant only to check the
// fast readers against them (tests, benchmarks, fuzzing): both give the
// same records, field for field, and the same first win rate for every
// text, size and limit.
//
// Pure, never fail, callable from any thread; the records belong to the
// caller.
#ifndef STONEREC_PARSE_LZ_OUTPUT_REFERENCE_H_
#define STONEREC_PARSE_LZ_OUTPUT_REFERENCE_H_

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "stonerec/parse_lz_output.h"

namespace stonerec {

LZOutput ParseLZOutputReference(std::string_view text, int64_t size,
                                std::initializer_list<int64_t> limit = {});
LZOutput ParseLZOutputV17Reference(std::string_view text, int64_t size,
                                   std::initializer_list<int64_t> limit = {});

}  // namespace stonerec

#endif  // STONEREC_PARSE_LZ_OUTPUT_REFERENCE_H_
