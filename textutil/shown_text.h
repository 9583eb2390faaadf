// Text from engines as the terminal shows it, and how wide it is there.
//
// Engines write what they like in their names, versions and answers, and a
// results file may hold anything. On a terminal a control character can
// move the cursor, clear the screen or retitle the window, so every such
// text passes through here before it reaches standard output or error.
// Records and results lines keep the whole text (they escape it).
//
// Pure functions; any thread.
#ifndef TEXTUTIL_SHOWN_TEXT_H_
#define TEXTUTIL_SHOWN_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace textutil {

// How many characters of engine text tables and progress lines show.
inline constexpr size_t kShownChars = 64;

// `text` on one line: tab, line feed, vertical tab, form feed and carriage
// return become a space; every other control character (Unicode category
// Cc: U+0000 to U+001F, U+007F to U+009F) and every byte that is not part
// of valid UTF-8 becomes U+FFFD. A text of more than `max_chars`
// characters keeps its first max_chars - 1 and ends in "…" (U+2026), so it
// is max_chars long; max_chars 0 means no limit.
std::string ShownText(std::string_view text, size_t max_chars = kShownChars);

// `text` for a message of several lines: as ShownText without a limit, but
// line feeds stay.
std::string TerminalText(std::string_view text);

// The columns `text` takes on a terminal: each character's width as
// utf8proc gives it (2 for the wide characters of Chinese and Japanese, 0
// for combining marks, 1 for most), a byte that is not part of valid UTF-8
// counting 1 (it is shown as U+FFFD). Meant for text ShownText has
// cleaned: control characters count 0.
size_t DisplayWidth(std::string_view text);

// `rows` as a table: each line the row's cells two spaces apart, each
// column as wide on a terminal (DisplayWidth) as its widest cell, the last
// cell of a line without padding; a line feed after every row. Rows may
// differ in length.
std::string Columns(const std::vector<std::vector<std::string>>& rows);

}  // namespace textutil

#endif  // TEXTUTIL_SHOWN_TEXT_H_
