#include "textutil/number.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <type_traits>

namespace textutil {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Reads the unsigned digits of `text` in `base` and applies the sign.
NumberStatus Accumulate(std::string_view digits, int base, bool negative,
                        int64_t* out) {
  if (digits.empty()) return NumberStatus::kSyntax;
  if (base == 10 && digits.size() <= 18) {
    // Below 10^18 the value fits without a check; this is nearly every
    // integer that text holds.
    uint64_t value = 0;
    for (char c : digits) {
      if (!IsDigit(c)) return NumberStatus::kSyntax;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    *out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return NumberStatus::kOk;
  }
  for (char c : digits) {
    if (DigitValue(c) >= base) return NumberStatus::kSyntax;
  }
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t value = 0;
  for (char c : digits) {
    // Checked multiply and add instead of a division per digit.
    const auto d = static_cast<uint64_t>(DigitValue(c));
    uint64_t next = 0;
    if (__builtin_mul_overflow(value, static_cast<uint64_t>(base), &next) ||
        __builtin_add_overflow(next, d, &next) || next > limit) {
      return NumberStatus::kRange;
    }
    value = next;
  }
  // Two's complement negation of a value at most 2^63 fits int64_t.
  *out = negative ? static_cast<int64_t>(~value + 1) : static_cast<int64_t>(value);
  return NumberStatus::kOk;
}

bool TakeSign(std::string_view* text) {
  if (!text->empty() && ((*text)[0] == '+' || (*text)[0] == '-')) {
    const bool negative = (*text)[0] == '-';
    text->remove_prefix(1);
    return negative;
  }
  return false;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Checks the decimal syntax of an unsigned body and tells whether the
// number's magnitude is below 1 (its first significant digit lies after
// the decimal point, exponent included), which decides underflow from
// overflow when the conversion reports a range error.
bool CheckDecimal(std::string_view body, bool* below_one) {
  std::size_t i = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  int64_t lead = 0;  // decimal position of the first non-zero digit
  bool seen_nonzero = false;
  while (i < body.size() && IsDigit(body[i])) {
    if (!seen_nonzero && body[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++lead;
    ++i, ++int_digits;
  }
  // lead now counts the significant integer digits; position = lead - 1.
  int64_t position = seen_nonzero ? lead - 1 : 0;
  if (i < body.size() && body[i] == '.') {
    ++i;
    int64_t zeros = 0;
    while (i < body.size() && IsDigit(body[i])) {
      if (!seen_nonzero) {
        if (body[i] != '0') {
          seen_nonzero = true;
          position = -(zeros + 1);
        } else if (zeros < 1'000'000'000) {
          ++zeros;
        }
      }
      ++i, ++frac_digits;
    }
  }
  if (int_digits + frac_digits == 0) return false;
  int64_t exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      negative = body[i] == '-';
      ++i;
    }
    if (i == body.size()) return false;
    while (i < body.size() && IsDigit(body[i])) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[i] - '0');
      ++i;
    }
    if (negative) exponent = -exponent;
  }
  if (i != body.size()) return false;
  *below_one = seen_nonzero && position + exponent < 0;
  return true;
}

// One IEEE operation on two exact operands rounds once, to nearest, as a
// full conversion does; that needs operations carried out in the type
// itself, which is so on every target with SSE2 or better (not x87).
constexpr bool kExactArithmetic =
    std::numeric_limits<double>::is_iec559 && FLT_EVAL_METHOD == 0;

// 10^0 to 10^22: the powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of an unsigned decimal body when it can be had exactly with one
// multiplication or division: it has at most 19 digits (leading zeros
// included, so that they fit a uint64_t), they make an integer of at most
// 2^53, and the power of ten they are scaled by lies within 10^-22 and
// 10^22. Both operands are then doubles exactly, and the one rounding is
// the correct one. False for every other text, well formed or not; the
// caller then takes the full path, which alone decides what is malformed.
//
// This is the path of nearly every number that text holds ("52.50"), so
// it is written as straight loops over the digits before and after the
// point, with one check of the count at the end.
bool ExactDecimal(std::string_view body, double* out) {
  const std::size_t n = body.size();
  std::size_t i = 0;
  uint64_t digits = 0;  // wraps past 19 digits; then the count rejects it
  for (; i < n && IsDigit(body[i]); ++i) {
    digits = digits * 10 + static_cast<uint64_t>(body[i] - '0');
  }
  const std::size_t whole = i;
  std::size_t fraction = 0;
  if (i < n && body[i] == '.') {
    const std::size_t first = ++i;
    for (; i < n && IsDigit(body[i]); ++i) {
      digits = digits * 10 + static_cast<uint64_t>(body[i] - '0');
    }
    fraction = i - first;
  }
  if (whole + fraction == 0 || whole + fraction > 19) return false;
  int64_t scale = -static_cast<int64_t>(fraction);
  if (i < n && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < n && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
    if (i == n) return false;
    int64_t exponent = 0;
    for (; i < n && IsDigit(body[i]); ++i) {
      exponent = exponent * 10 + (body[i] - '0');
      if (exponent > 1000) return false;
    }
    scale += negative ? -exponent : exponent;
  }
  if (i != n || digits > (uint64_t{1} << 53) || scale < -22 || scale > 22) {
    return false;
  }
  const auto value = static_cast<double>(digits);
  *out = scale >= 0 ? value * kExactPowers[scale] : value / kExactPowers[-scale];
  return true;
}

template <typename T>
NumberStatus ParseFloat(std::string_view text, T* out) {
  const bool negative = TakeSign(&text);
  if constexpr (std::is_same_v<T, double> && kExactArithmetic) {
    double exact = 0;
    if (ExactDecimal(text, &exact)) {
      *out = negative ? -exact : exact;
      return NumberStatus::kOk;
    }
  }
  T value;
  if (EqualsIgnoreAsciiCase(text, "inf") ||
      EqualsIgnoreAsciiCase(text, "infinity")) {
    value = std::numeric_limits<T>::infinity();
  } else if (EqualsIgnoreAsciiCase(text, "nan")) {
    value = std::numeric_limits<T>::quiet_NaN();
  } else {
    bool below_one = false;
    if (!CheckDecimal(text, &below_one)) return NumberStatus::kSyntax;
    const char* end = text.data() + text.size();
    auto [ptr, ec] =
        std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
      if (!below_one) return NumberStatus::kRange;
      value = 0;  // rounds to zero
    } else if (ec != std::errc() || ptr != end) {
      return NumberStatus::kSyntax;
    }
  }
  *out = negative ? -value : value;
  return NumberStatus::kOk;
}

}  // namespace

NumberStatus ParseInt64(std::string_view text, int64_t* out) {
  const bool negative = TakeSign(&text);
  return Accumulate(text, 10, negative, out);
}

NumberStatus ParseInt64Prefixed(std::string_view text, int64_t* out) {
  const bool negative = TakeSign(&text);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return Accumulate(text.substr(2), 16, negative, out);
  }
  if (text.size() >= 2 && text[0] == '0') {
    return Accumulate(text.substr(1), 8, negative, out);
  }
  return Accumulate(text, 10, negative, out);
}

NumberStatus ParseFloat64(std::string_view text, double* out) {
  return ParseFloat(text, out);
}

NumberStatus ParseFloat32(std::string_view text, float* out) {
  return ParseFloat(text, out);
}

}  // namespace textutil
