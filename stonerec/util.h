// Board coordinates: conversions between the board point (x, y), the GTP
// vertex text and the SGF point text.
//
// A board point is two signed 64-bit integers: x counts columns from the
// left, y rows from the top, both from 0; (-1, -1) is a pass. A GTP vertex
// is a column letter ("A".."Z" without "I") and a row number counted from
// the bottom, from 1. An SGF point is two lower-case letters, column then
// row, counted from the top-left with "a" for 0; "tt" and "" are a pass.
//
// None of the conversions checks the board, and none fails: unreadable text
// is the pass point, and values far off the board go through the same
// arithmetic, computed in 64-bit two's complement (wrapping, never signed
// overflow). All are pure functions, callable from any thread.
#ifndef STONEREC_UTIL_H_
#define STONEREC_UTIL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace stonerec {

// GTP vertex to board point on a board of `size` lines. White space around
// the text is ignored, and "pass" in any case is a pass. The column is the
// first byte read as the character with that code (0 to 255), lower-cased;
// codes above "i" count one less, so "i" and "j" give the same column. The
// row is the rest, a strict decimal integer (optional sign, digits), and
// y = size - row. Text without a readable row is (-1, -1).
std::pair<int64_t, int64_t> StoneToXY(std::string_view vertex, int64_t size);

// Board point to SGF point: for each of x and y, "t" for -1, else the
// character with code 97 + value in UTF-8 (U+FFFD when that is no valid
// character). (-1, -1) gives "tt".
std::string CoorToSgfNode(int64_t x, int64_t y);

// Board point to GTP vertex: "pass" for (-1, -1); else the character with
// code 97 + x (one more from x = 8 on, skipping "i"), then size - y in
// decimal, the whole upper-cased.
std::string CoorToBoardNode(int64_t x, int64_t y, int64_t size);

// One coordinate of an SGF point: -1 for "" and "tt"; otherwise the byte at
// `index` (0 column, 1 row) minus 97. A byte that is not there (the row of
// a one-character point, or any index outside the text) gives -1.
int64_t StrToASCII(std::string_view point, int64_t index);

}  // namespace stonerec

#endif  // STONEREC_UTIL_H_
