// Regular expressions over byte strings.
//
// Texts here are bytes that are usually, but not always, UTF-8: engines
// print what they like and game records are often GB2312 or Shift-JIS.
// RE2's default UTF-8 mode never lets "." match a byte that is not part of
// valid UTF-8, so such a byte would silently end a match. In Latin-1 mode
// every byte is one character that "." matches. For the system's
// expressions, whose literals are all ASCII, this gives the same match
// boundaries as UTF-8 mode on valid UTF-8 (a multi-byte character is then
// several characters, but every boundary the expressions can stop at is an
// ASCII byte) and treats each invalid byte as one character.
#ifndef TEXTUTIL_BYTE_REGEX_H_
#define TEXTUTIL_BYTE_REGEX_H_

#include <re2/re2.h>

#include <string_view>

namespace textutil {

// Options for compiling an expression over bytes: Latin-1 encoding,
// leftmost-first matching, no logging of errors.
inline RE2::Options ByteRegexOptions() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  return options;
}

// Compiles `pattern` once and keeps it for the life of the process: the
// object is never destroyed, so tasks still running at exit may use it.
// Call it to initialise a function-local static reference.
inline const RE2& KeepRegex(std::string_view pattern) {
  return *new RE2(pattern, ByteRegexOptions());
}

}  // namespace textutil

#endif  // TEXTUTIL_BYTE_REGEX_H_
