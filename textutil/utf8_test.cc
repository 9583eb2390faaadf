#include "textutil/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace textutil {
namespace {

TEST(ValidUtf8Test, ReplacesEachInvalidByte) {
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", ""},
      {"GnuGo 3.8", "GnuGo 3.8"},
      {"\xe4\xb8\xad\xf0\x9f\x98\x80" + r, "\xe4\xb8\xad\xf0\x9f\x98\x80" + r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xff", r},
      {"a\x80z", "a" + r + "z"},
      {"\xe4\xb8", r + r},            // cut short at the end
      {"\xe4\xb8" "a", r + r + "a"},  // cut short before a character
      {"\xc0\x80", r + r},            // overlong
      {"\xed\xa0\x80", r + r + r},    // surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xc3\xa9\xc3", "\xc3\xa9" + r},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidUtf8(c.text), c.want) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace textutil
