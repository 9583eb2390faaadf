// Both analysis readers on arbitrary text, board size and move limit.
//
// Input (fuzz/input.h): the board size (8 bytes), whether a limit is given
// (the low bit of 1 byte), the limit (8 bytes), then the analysis text.
//
// Each reader must give, field by field (doubles bit for bit), the records
// and the first win rate of its step-by-step reference
// (stonerec/parse_lz_output_reference.h), with the limit given or left out.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/input.h"
#include "stonerec/parse_lz_output.h"
#include "stonerec/parse_lz_output_reference.h"

namespace {

using stonerec::AIOutput;

// Equal as values, or both not-a-number ("nan" is a number to the readers).
bool SameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckSame(const stonerec::LZOutput& got, const stonerec::LZOutput& want) {
  FUZZ_CHECK(got.first.size() == want.first.size());
  FUZZ_CHECK(SameDouble(got.second, want.second));
  for (size_t i = 0; i < got.first.size(); ++i) {
    const AIOutput& a = got.first[i];
    const AIOutput& b = want.first[i];
    FUZZ_CHECK(a.Select == b.Select);
    FUZZ_CHECK(a.Times == b.Times);
    FUZZ_CHECK(SameDouble(a.WineRate, b.WineRate));
    FUZZ_CHECK(SameDouble(a.Chance, b.Chance));
    FUZZ_CHECK(SameDouble(a.LCB, b.LCB));
    FUZZ_CHECK(a.Diagram == b.Diagram);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const int64_t board = in.Int64();
  const bool has_limit = (in.Byte() & 1) != 0;
  const int64_t limit = in.Int64();
  const std::string_view text = in.Rest();

  // Only the first value of the limit list counts.
  CheckSame(has_limit ? stonerec::ParseLZOutput(text, board, {limit, 3})
                      : stonerec::ParseLZOutput(text, board),
            has_limit ? stonerec::ParseLZOutputReference(text, board, {limit})
                      : stonerec::ParseLZOutputReference(text, board));
  CheckSame(has_limit ? stonerec::ParseLZOutputV17(text, board, {limit})
                      : stonerec::ParseLZOutputV17(text, board),
            has_limit ? stonerec::ParseLZOutputV17Reference(text, board, {limit})
                      : stonerec::ParseLZOutputV17Reference(text, board));
  return 0;
}
