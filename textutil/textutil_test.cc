/*
 * Checks the text helpers mostly with tables of inputs and expected results, each walked by one
 * loop. Two tests generate their inputs instead and compare with a second route to the answer:
 * trimming with a walk from the front, and double parsing with std::from_chars. Their generators
 * start from fixed seeds, so a failing text turns up again on the next run. The tests share no
 * state and can run in any order.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <utf8proc.h>

#include "textutil/byte_regex.h"
#include "textutil/number.h"
#include "textutil/quote.h"
#include "textutil/strings.h"
#include "textutil/unicode.h"
#include "textutil/utf8.h"

namespace textutil {
namespace {

// An invalid lead byte has size 1 even when continuation bytes follow, so a caller that advances
// by `size` meets the next byte afresh: "\xe4\xb8" is two invalid characters, and "\xe4" "a" is
// one followed by a plain "a". That literal is written in two parts because "a" would otherwise be
// read as another hex digit of the escape.
TEST(Utf8, DecodeCountsEachInvalidByteAsOneCharacter) {
  struct Case {
    std::string text;
    char32_t code;
    std::size_t size;
    bool valid;
  } cases[] = {
      {"a", 'a', 1, true},
      {"\xc3\xa9", 0xE9, 2, true},
      {"\xe4\xb8\xad", 0x4E2D, 3, true},
      {"\xf0\x9f\x98\x80", 0x1F600, 4, true},
      {"\xff", kReplacementChar, 1, false},
      {"\xc0\x80", kReplacementChar, 1, false},      // overlong
      {"\xed\xa0\x80", kReplacementChar, 1, false},  // surrogate
      {"\xe4\xb8", kReplacementChar, 1, false},      // cut short
      {"\xe4" "a", kReplacementChar, 1, false},
      {"\xf4\x90\x80\x80", kReplacementChar, 1, false},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    Rune r = DecodeRune(c.text);
    EXPECT_EQ(r.code, c.code) << Quote(c.text);
    EXPECT_EQ(r.size, c.size) << Quote(c.text);
    EXPECT_EQ(r.valid, c.valid) << Quote(c.text);
  }
}

TEST(Utf8, AppendRuneReplacesInvalidCodes) {
  // The low 32 bits of the int64_t minimum are zero, so narrowing the code before the range check
  // would turn it into a valid U+0000. 0x110000 is the first code past the Unicode range.
  const int64_t invalid[] = {-1, 0xD800, 0x110000,
                             std::numeric_limits<int64_t>::min()};
  for (int64_t code : invalid) {
    std::string out;
    AppendRune(&out, code);
    EXPECT_EQ(out, "\xef\xbf\xbd") << code;
  }
  // Both runes go into one string, which shows that AppendRune adds to what is there. 0x10FFFF is
  // the last valid code, the neighbour of the rejected 0x110000.
  std::string out;
  AppendRune(&out, 0x7B);
  AppendRune(&out, 0x10FFFF);
  EXPECT_EQ(out, "{\xf4\x8f\xbf\xbf");
}

TEST(Unicode, WhiteSpaceTrimAndFields) {
  EXPECT_EQ(TrimSpace(" \t\r\n\v\f q16 \xc2\x85\xe3\x80\x80"), "q16");
  EXPECT_EQ(TrimSpace("\xe2\x80\xa8x\xe2\x80\xa9"), "x");  // Zl, Zp
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(TrimSpace("\xff "), "\xff");  // an invalid byte is no space
  EXPECT_FALSE(IsSpace(0x200B));          // zero width space is Cf
  EXPECT_TRUE(IsSpace(0xA0));

  // The invalid byte stays inside its field, as it is no space. The three-byte U+3000 after it
  // does separate, so the fields cannot be found by testing single bytes.
  std::vector<std::string_view> want = {"a", "b\xff", "c"};
  EXPECT_EQ(SplitFields("  a \t b\xff\xe3\x80\x80" "c\n"), want);
  // Runs of space leave no empty fields, unlike Split, which gives one empty piece for an empty
  // text.
  EXPECT_TRUE(SplitFields(" \n ").empty());
  EXPECT_TRUE(SplitFields("").empty());
}

// Trimming looks only at the ends of the text; it must cut exactly where a
// walk over every character from the start would.
TEST(Unicode, TrimSpaceMatchesAForwardWalk) {
  const auto forward = [](std::string_view text) {
    std::vector<Rune> runes;
    ForEachRune(text, [&](Rune r, std::size_t) { runes.push_back(r); });
    // `first` and `last` count runes while `begin` and `end` are byte offsets, moved by each
    // rune's size. The second loop stops at `first`; for a text of spaces alone the first loop has
    // already consumed everything, and going on would pull `end` below `begin`.
    std::size_t first = 0, last = runes.size(), begin = 0, end = text.size();
    const auto space = [](const Rune& r) { return r.valid && IsSpace(r.code); };
    while (first < last && space(runes[first])) begin += runes[first++].size;
    while (last > first && space(runes[last - 1])) end -= runes[--last].size;
    return text.substr(begin, end - begin);
  };
  // Spaces of one to three bytes, their bytes alone, truncated and
  // overlong forms, lone continuation bytes and a four-byte character.
  const char* const pieces[] = {" ", "\t", "a", "\xc2\x85", "\xc2", "\x85",
                                "\xe3\x80\x80", "\xe3\x80", "\x80\x80",
                                "\xe2\x80\xa8", "\xc0\xa0", "\xf0\x9f\x98\x80",
                                "\x9f\x98\x80", "\xff", "\xed\xa0\x80"};
  uint32_t state = 7;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    state = state * 1103515245u + 12345u;
    // Zero to six pieces, so the empty text is covered too. The upper bits are used because the
    // low bits of a generator of this kind repeat after short periods.
    const int count = static_cast<int>((state >> 16) % 7);
    for (int i = 0; i < count; ++i) {
      state = state * 1103515245u + 12345u;
      // Neighbouring pieces can join into new characters: "\xc2" then "\x85" is the space U+0085,
      // and "\xe3\x80" then "\x80\x80" is U+3000 with a stray byte after it. A backward scan has
      // to find the same boundaries as the walk from the front.
      text += pieces[(state >> 16) % std::size(pieces)];
    }
    ASSERT_EQ(TrimSpace(text), forward(text)) << Quote(text);
  }
}

// Each character maps to one character, but the byte length may change: the invalid byte in
// "a\xff" comes out as the three-byte replacement character, and the three-byte Kelvin sign
// lower-cases to a single ASCII letter.
TEST(Unicode, SimpleCaseMappingOnly) {
  EXPECT_EQ(ToUpper("genmove b"), "GENMOVE B");
  EXPECT_EQ(ToUpper("\xc7\x86"), "\xc7\x84");  // dz digraph: one to one
  EXPECT_EQ(ToUpper("\xc3\xa9"), "\xc3\x89");
  EXPECT_EQ(ToUpper("a\xff"), "A\xef\xbf\xbd");
  EXPECT_EQ(ToLower("PaSs"), "pass");
  EXPECT_EQ(ToLowerRune(0xC0), 0xE0u);
  EXPECT_EQ(ToLowerRune(0x212A), static_cast<char32_t>('k'));  // Kelvin sign
  // The sharp s has no simple upper case; its capital lower-cases to it.
  EXPECT_EQ(ToUpper("stra\xc3\x9f" "e"), "STRA\xc3\x9f" "E");
  EXPECT_EQ(ToLowerRune(0x1E9E), 0xDFu);
  // ASCII is mapped without the table, and must agree with it.
  for (char32_t c = 0; c < 0x80; ++c) {
    // The code is converted to uint32_t so that a failure prints its number; C++20 streams reject
    // char32_t.
    EXPECT_EQ(ToLowerRune(c), static_cast<char32_t>(utf8proc_tolower(c))) << uint32_t{c};
    EXPECT_EQ(ToUpperRune(c), static_cast<char32_t>(utf8proc_toupper(c))) << uint32_t{c};
  }
}

// The long inputs sit on the edges of the checked path. For 18446744073709551616 the accumulator
// reaches 1844674407370955161, times ten still fits, and adding the 6 overflows uint64_t. The
// leading zeros in the long negative number use up digits but no range. "99999999999999999999x" is
// a syntax error and not a range error because all digits are checked before any is accumulated.
TEST(Number, StrictIntegers) {
  struct Case {
    const char* text;
    NumberStatus status;
    int64_t value;
  } cases[] = {
      {"0", NumberStatus::kOk, 0},
      {"+19", NumberStatus::kOk, 19},
      {"-9223372036854775808", NumberStatus::kOk,
       std::numeric_limits<int64_t>::min()},
      {"9223372036854775807", NumberStatus::kOk,
       std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", NumberStatus::kRange, 0},
      {"99999999999999999999", NumberStatus::kRange, 0},
      {"18446744073709551616", NumberStatus::kRange, 0},  // 2^64 wraps to 0
      {"-000000000000000000000009223372036854775808", NumberStatus::kOk,
       std::numeric_limits<int64_t>::min()},
      {"-9223372036854775809", NumberStatus::kRange, 0},
      {"", NumberStatus::kSyntax, 0},
      {"-", NumberStatus::kSyntax, 0},
      {" 5", NumberStatus::kSyntax, 0},
      {"5 ", NumberStatus::kSyntax, 0},
      {"+-5", NumberStatus::kSyntax, 0},
      {"0x10", NumberStatus::kSyntax, 0},
      {"1e3", NumberStatus::kSyntax, 0},
      {"99999999999999999999x", NumberStatus::kSyntax, 0},
  };
  for (const Case& c : cases) {
    // Failing rows expect this starting 0, so a partial result written before an error would show.
    int64_t value = 0;
    EXPECT_EQ(ParseInt64(c.text, &value), c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// A leading zero selects octal only when something follows it, so "0" alone is read as decimal.
// "08" and "0b1" then fail on a digit that octal lacks, and "0x" fails because no digits remain
// after the prefix. The negative hex row reaches 2^63, which is in range only with the minus sign.
TEST(Number, PrefixedIntegers) {
  struct Case {
    const char* text;
    NumberStatus status;
    int64_t value;
  } cases[] = {
      {"300", NumberStatus::kOk, 300},
      {"0x1F", NumberStatus::kOk, 31},
      {"-0X10", NumberStatus::kOk, -16},
      {"010", NumberStatus::kOk, 8},
      {"0", NumberStatus::kOk, 0},
      {"-0", NumberStatus::kOk, 0},
      {"0x8000000000000000", NumberStatus::kRange, 0},
      {"-0x8000000000000000", NumberStatus::kOk,
       std::numeric_limits<int64_t>::min()},
      {"01777777777777777777777", NumberStatus::kRange, 0},
      {"08", NumberStatus::kSyntax, 0},
      {"0x", NumberStatus::kSyntax, 0},
      {"0b1", NumberStatus::kSyntax, 0},
      {"1_000", NumberStatus::kSyntax, 0},
      {"abc", NumberStatus::kSyntax, 0},
  };
  for (const Case& c : cases) {
    int64_t value = 0;
    EXPECT_EQ(ParseInt64Prefixed(c.text, &value), c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// The position of the first significant digit plus the exponent separates underflow from overflow:
// "0.0000001e-320" gives -7 - 320, below one, and reads as zero, while "123456789e301" gives 8 +
// 301 and is a range error. A zero with a huge exponent is still zero.
TEST(Number, StrictFloats) {
  struct Case {
    const char* text;
    NumberStatus status;
    double value;
  } cases[] = {
      {"0.17", NumberStatus::kOk, 0.17},
      {"+52.5", NumberStatus::kOk, 52.5},
      {"-1.5e2", NumberStatus::kOk, -150},
      {"1.", NumberStatus::kOk, 1},
      {".5", NumberStatus::kOk, 0.5},
      {"1E+3", NumberStatus::kOk, 1000},
      {"1e-400", NumberStatus::kOk, 0},
      {"0.0000001e-320", NumberStatus::kOk, 0},
      {"1e400", NumberStatus::kRange, 0},
      {"123456789e301", NumberStatus::kRange, 0},
      {"0e99999999999999999999", NumberStatus::kOk, 0},
      {"", NumberStatus::kSyntax, 0},
      {".", NumberStatus::kSyntax, 0},
      {"0.17.1", NumberStatus::kSyntax, 0},
      {" 1", NumberStatus::kSyntax, 0},
      {"1 ", NumberStatus::kSyntax, 0},
      {"0x1p3", NumberStatus::kSyntax, 0},
      {"1e", NumberStatus::kSyntax, 0},
      {"1e+", NumberStatus::kSyntax, 0},
      {"nan(1)", NumberStatus::kSyntax, 0},
      {"infinit", NumberStatus::kSyntax, 0},
      {"--1", NumberStatus::kSyntax, 0},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(ParseFloat64(c.text, &value), c.status) << c.text;
    // Exact comparison is intended: parsing must give the same double as the compiler gives for
    // the literal.
    EXPECT_EQ(value, c.value) << c.text;
  }
  double value = 0;
  ASSERT_EQ(ParseFloat64("-InFinity", &value), NumberStatus::kOk);
  EXPECT_EQ(value, -std::numeric_limits<double>::infinity());
  // NaN compares unequal to itself, so it cannot be a row of the table above.
  ASSERT_EQ(ParseFloat64("NaN", &value), NumberStatus::kOk);
  EXPECT_TRUE(std::isnan(value));
  // The smallest subnormal must survive and not be taken for an underflow to zero.
  ASSERT_EQ(ParseFloat64("4.9e-324", &value), NumberStatus::kOk);
  EXPECT_EQ(value, std::numeric_limits<double>::denorm_min());
}

// Every decimal text reads to the very double that std::from_chars gives
// for it, bit for bit, however the reading gets there: short decimals with
// small powers of ten and everything around the edges of that case.
TEST(Number, FloatsMatchFromChars) {
  std::vector<std::string> texts = {
      "0", "00", "0.", ".0", "0e0", "0e-400", "0.000", "1", "52.50", "12.25",
      "0.05", "0.1", "0.3", "100.00", "9007199254740992", "9007199254740993",
      "9007199254740992.0", "9007199254740993e-22", "9007199254740991e22",
      "9007199254740993e22", "1e22", "1e23", "1e-22", "1e-23", "10e21",
      "0.1e23", "1000000000000000000000e1", "123456789012345678",
      "1234567890123456789", "12345678901234567890", "1234567890123456789e-22",
      "0.0000000000000000000001", "0.00000000000000000000001",
      "000000000000000000000000001.5", "1.00000000000000000000000000",
      "4.9e-324", "2.2250738585072014e-308", "1.7976931348623157e308",
      "8.98846567431158e307", "3.0517578125e-05", "1e+0", "1E-0", "5e0022",
      "5e-0022", "1e1000", "1e-1000", "0.5e1001", "7e999",
      // 19 and 20 digits, leading zeros counted, around the exact path's
      // bound; 20 nines wrap a 64-bit accumulator.
      "0000000000000000001", "00000000000000000001", "000000000.0000000001",
      "0000000000.000000001e3", "99999999999999999999", "9999999999999999999",
      "18446744073709551617", "1844674407370955161.7e-3"};
  std::mt19937_64 rng(7);
  const auto digits = [&](int most) {
    // Gives from zero to `most` digits, so either side of the decimal point may come out empty.
    std::string out;
    const int count = static_cast<int>(rng() % (most + 1));
    for (int i = 0; i < count; ++i) {
      // Zeros and nines often, to reach the carries and the long tails.
      const int pick = static_cast<int>(rng() % 14);
      // Of the 14 picks, 0 and 9 get three each and the other digits one each.
      out += pick < 10 ? static_cast<char>('0' + pick) : pick < 12 ? '0' : '9';
    }
    return out;
  };
  for (int i = 0; i < 200000; ++i) {
    // Even rounds keep the integer part to 8 digits, which favours the exact path; odd rounds
    // allow 24, past its limit of 19.
    std::string text = digits(i % 2 == 0 ? 8 : 24);
    if (rng() % 3 != 0) {
      text += '.';
      text += digits(i % 3 == 0 ? 6 : 24);
    }
    // With both parts empty the text is "" or ".", which is no number; the 7 makes it "7" or ".7".
    if (text.find_first_of("0123456789") == std::string::npos) text += "7";
    if (rng() % 2 == 0) {
      text += rng() % 2 == 0 ? "e" : "E";
      const int sign = static_cast<int>(rng() % 3);
      if (sign > 0) text += sign == 1 ? "+" : "-";
      // A quarter of the exponents range up to 399, to reach the limits of a double; the others
      // stay below 30, on both sides of the exact path's bound of 22.
      text += std::to_string(rng() % (rng() % 4 == 0 ? 400 : 30));
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    double want = 0;
    const char* end = text.data() + text.size();
    // std::from_chars accepts no leading plus, so the reference value comes from the unsigned text
    // and the signs are added below.
    const auto [ptr, ec] = std::from_chars(text.data(), end, want);
    ASSERT_EQ(ptr, end) << text;
    // The same error reports both overflow and underflow and leaves `want` unset, so there is
    // nothing to compare with.
    if (ec == std::errc::result_out_of_range) continue;
    ASSERT_EQ(ec, std::errc()) << text;
    for (const bool negative : {false, true}) {
      std::string signed_text(1, negative ? '-' : '+');
      signed_text += text;
      double got = 0;
      ASSERT_EQ(ParseFloat64(signed_text, &got), NumberStatus::kOk) << signed_text;
      const double expected = negative ? -want : want;
      // Comparing bytes tells -0.0 from 0.0, which == treats as equal; "-0" must keep its sign.
      EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
          << signed_text << ": " << got << " != " << expected;
    }
    double unsigned_value = 0;
    ASSERT_EQ(ParseFloat64(text, &unsigned_value), NumberStatus::kOk) << text;
    EXPECT_EQ(std::memcmp(&unsigned_value, &want, sizeof want), 0) << text;
  }
}

TEST(Number, SinglePrecisionRoundsOnce) {
  float value = 0;
  ASSERT_EQ(ParseFloat32("6.3", &value), NumberStatus::kOk);
  // This is the float nearest to 6.3 written as a double. Its difference from 6.3 is the rounding
  // of the float itself.
  EXPECT_EQ(static_cast<double>(value), 6.300000190734863);
  // Halfway between two floats after rounding to double first: a double
  // detour would round twice and land on the other neighbour.
  ASSERT_EQ(ParseFloat32("1.000000059604644775390625000001", &value),
            NumberStatus::kOk);
  // The text lies just above 1 + 2^-24, the midpoint between 1 and the next float, so it rounds
  // up. A double would lose the tail, and the exact tie would then go to the even neighbour, 1.
  EXPECT_EQ(value, std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(ParseFloat32("3.5e38", &value), NumberStatus::kRange);
  // The smallest float is about 1.4e-45. 1e-46 is less than half of it and rounds to zero, while
  // 1e-45 is more than half and rounds up to it.
  ASSERT_EQ(ParseFloat32("1e-46", &value), NumberStatus::kOk);
  EXPECT_EQ(value, 0.0f);
  ASSERT_EQ(ParseFloat32("-1e-45", &value), NumberStatus::kOk);
  EXPECT_EQ(value, -std::numeric_limits<float>::denorm_min());
}

TEST(Strings, SplitAndReplaceFromTheLeft) {
  std::vector<std::string_view> want = {"a", "b", ""};
  EXPECT_EQ(Split("a(b(", "("), want);
  EXPECT_EQ(Split("", "->"), std::vector<std::string_view>{""});
  std::vector<std::string_view> arrows = {"Q16 ", " 12 ", " x"};
  EXPECT_EQ(Split("Q16 -> 12 -> x", "->"), arrows);
  EXPECT_EQ(ReplaceAll("V: 52.5%) ", "V:", ""), " 52.5%) ");
  // The match at 0 consumes two letters and the search resumes at 2, where the single "a" left
  // over is copied.
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  // Removals do not rescan what they produced.
  EXPECT_EQ(ReplaceAll("V%):", "%)", ""), "V:");
}

TEST(Quote, EscapesLikeTheUsualQuotedForm) {
  struct Case {
    // A std::string built with an explicit length can hold the zero byte, at which a plain literal
    // would end.
    std::string text;
    std::string quoted;
  } cases[] = {
      {"abc", "\"abc\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\x01\\x1f\\x7f\""},
      {std::string("\0", 1), "\"\\x00\""},
      {"\xff\xfe", "\"\\xff\\xfe\""},
      {"\xe8\x90\xbd\xe5\xad\x90 x", "\"\xe8\x90\xbd\xe5\xad\x90 x\""},
      {"\xc2\xa0", "\"\\u00a0\""},          // no-break space: not printable
      {"\xe2\x80\x8b", "\"\\u200b\""},      // format character
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},  // tag character
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.text), c.quoted);
}

TEST(ByteRegex, DotMatchesEveryByteButLineFeed) {
  const RE2& re = KeepRegex(R"re(([=?]).*\n*)re");
  ASSERT_TRUE(re.ok());
  // 0xFF and 0xFE occur in no valid UTF-8, so a dot that matched only decoded characters would
  // stop before them.
  const std::string text = "junk\n= \xff\xfeQ16\n\n";
  re2::StringPiece input(text), found;
  // Unanchored, so the search passes over the junk line. The count of 1 asks for the whole match
  // and leaves out the group.
  ASSERT_TRUE(re.Match(input, 0, input.size(), RE2::UNANCHORED, &found, 1));
  // The dot stops at the first line feed and "\n*" takes both, so the match runs from "=" to the
  // end of the text.
  EXPECT_EQ(std::string_view(found.data(), found.size()), "= \xff\xfeQ16\n\n");
}

}  // namespace
}  // namespace textutil
