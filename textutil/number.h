// Strict, locale-free reading of numbers from text.
//
// Nothing around the number is tolerated: no white space, no trailing
// characters. The functions never read past `text` and never overflow.
// They are pure and may be called from any thread.
#ifndef TEXTUTIL_NUMBER_H_
#define TEXTUTIL_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace textutil {

enum class NumberStatus {
  kOk,      // the text is a number and *out holds it
  kSyntax,  // the text is no number; *out is unchanged
  kRange,   // a number outside the type's range; *out is unchanged
};

// Decimal integer: an optional "+" or "-" and one or more digits 0-9.
NumberStatus ParseInt64(std::string_view text, int64_t* out);

// Integer with a base prefix: an optional sign, then "0x" or "0X" and one
// or more hex digits, or "0" and octal digits, or decimal digits.
NumberStatus ParseInt64Prefixed(std::string_view text, int64_t* out);

// Decimal floating point: an optional sign, digits with an optional decimal
// point (at least one digit), an optional exponent ("e" or "E", an optional
// sign, digits); or "inf", "infinity" or "nan" in any case after the
// optional sign. No hex form. The value is correctly rounded to the type.
// A finite text beyond the type's largest value is kRange; a text too small
// for the type gives the rounded value, which may be zero (kOk).
NumberStatus ParseFloat64(std::string_view text, double* out);
NumberStatus ParseFloat32(std::string_view text, float* out);

}  // namespace textutil

#endif  // TEXTUTIL_NUMBER_H_
