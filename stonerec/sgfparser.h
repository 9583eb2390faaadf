// The SGF reader: turns the text of a game record into a Kifu.
//
// The text is cut into tokens by fixed regular expressions (see
// sgf_patterns.h), not by a grammar; whatever they do not match is skipped.
// A property identifier is read without its lower-case letters, as older
// records write them ("CoPyright" is "CP", "AddBlack" is "AB"); one
// without a capital is dropped with its values. "AB" and "AW" add set-up
// stones, "B" and "W" set the node's move and count it in NodeCount, "SZ",
// "KM" and "HA" set Size, Komi and Handicap from their first value, "C"
// sets the comment to all values joined. Every other property is stored in
// its node's Info under its capitals, replacing an earlier list of the same
// identifier.
//
// Values: each loses its brackets and every backslash-"!"-backslash. The
// values of a text property (sgf_text.h: "C", "GC", the SimpleText of "GN",
// "PB", "PW" and the like), in Comment and in Info alike, are the text they
// stand for: escapes undone, soft line breaks removed, and in SimpleText
// every line break or other white space a blank. All other values keep
// their bytes.
//
// Points: a value's first byte minus 'a' is the column, its second byte
// minus 'a' the row. "" is a pass (-1, -1); so is "tt" on a board of at
// most 19 lines (Size at the end of the text), while on a larger board it
// is the point (19, 19). A one-byte value has no row byte: its row is -1
// (so "a" is (0, -1)). In "AB", "AW" and "AE" a value of two points joined
// by a colon ("aa:cc") stands for the rectangle they span, each of its
// points in turn, row by row from the top left ("tt" is then a corner like
// any other); in the Info list of "AE" each point is written as
// CoorToSgfNode gives it. A record expands at most 16 points per byte of its text
// (plus 4096) from such values; a rectangle beyond that adds nothing.
//
// Numbers: "SZ" and "HA" are strict decimal int64 (19 and 0 otherwise);
// "KM" is read once at single precision and held as a double (7.5 when it
// is no number or beyond the float range). Size is not range-checked;
// CurPos is NewPosition(Size), which bounds its entries (postion.h).
//
// The reader never fails, takes time linear in the length of the text
// (and in the points it expands), and does not recurse over the depth of
// the tree. It keeps no state between calls and may be called from several
// threads at once.
#ifndef STONEREC_SGFPARSER_H_
#define STONEREC_SGFPARSER_H_

#include <string>
#include <string_view>

#include "base/error.h"
#include "stonerec/kifu.h"
#include "stonerec/sgf_token.h"

namespace stonerec {

// The record read from `sgf`; its SgfStr is a copy of `sgf`. CurNode is
// the root. Points off the board are kept as they are written (a replay
// sends them for the engine to judge).
Kifu ParseSgf(std::string_view sgf);

// Reads `sgf` into `*kifu` as ParseSgf does (always: `*kifu` is the whole
// record also on failure), and reports the first rectangle beyond the
// bound, else the first point off the record's board in the order of the
// text's nodes (a node before its children):
//   "B[zz] in node 12 is off the 19x19 board": a move (or a set-up stone,
//     "AB[..]", "AW[..]") at a point outside the Size by Size board. The
//     point is written as read: a coordinate -1 has no letter (a set-up
//     stone written "" or read as a pass "tt" shows as "AB[]"), and a
//     byte that would be a control character shows as U+FFFD. The node is
//     counted from the root (node 0) along its line.
//   "AB[aa:zz] in node 3 expands to too many points": a rectangle beyond
//     the bound above, written likewise.
// A pass is on every board. Any thread.
botwire::Error ReadSgf(std::string_view sgf, Kifu* kifu);

// The record built from the tokens of `source`, which must read `sgf`.
// ParseSgf is this over SgfTokenizer; ParseSgfRegex (sgf_reference.h) is
// this over the plain regular-expression tokenizer. When `problem` is not
// null it receives the first rectangle beyond the bound (as ReadSgf words
// it), or stays empty.
Kifu ParseSgfTokens(std::string_view sgf, SgfTokenSource* source,
                    std::string* problem = nullptr);

}  // namespace stonerec

#endif  // STONEREC_SGFPARSER_H_
