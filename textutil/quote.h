// Quoting of a text for messages, in the familiar double-quoted form with
// backslash escapes. Pure; any thread.
#ifndef TEXTUTIL_QUOTE_H_
#define TEXTUTIL_QUOTE_H_

#include <string>
#include <string_view>

namespace textutil {

// `text` in double quotes. A quote and a backslash are escaped with a
// backslash; \a \b \f \n \r \t \v stand for those controls; other bytes
// below 0x20, 0x7F and every byte that is not part of valid UTF-8 are \xHH
// (lower-case hex); other characters that are not printable (see IsPrint)
// are \uHHHH, or \UHHHHHHHH above U+FFFF; printable ones stay as they are.
std::string Quote(std::string_view text);

}  // namespace textutil

#endif  // TEXTUTIL_QUOTE_H_
