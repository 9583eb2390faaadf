// The SGF reader: turns the text of a game record into a Kifu.
//
// The text is cut into tokens by fixed regular expressions (see
// sgf_patterns.h), not by a grammar; whatever they do not match is skipped.
// Eight property identifiers have handlers: "AB" and "AW" add set-up
// stones, "B" and "W" set the node's move and count it in NodeCount, "SZ",
// "KM" and "HA" set Size, Komi and Handicap from their first value, "C"
// sets the comment to all values joined. Every other property is stored in
// its node's Info, replacing an earlier list of the same identifier.
//
// Points: a value's first byte minus 'a' is the column, its second byte
// minus 'a' the row; "" and "tt" are a pass (-1, -1) on every board size.
// A one-byte value has no row byte: its row is -1 (so "a" is (0, -1)).
// Numbers: "SZ" and "HA" are strict decimal int64 (19 and 0 otherwise);
// "KM" is read once at single precision and held as a double (7.5 when it
// is no number or beyond the float range). Size is not range-checked;
// CurPos is NewPosition(Size), which bounds its entries (postion.h).
//
// The reader never fails, takes time linear in the length of the text, and
// does not recurse over the depth of the tree. It keeps no state between
// calls and may be called from several threads at once.
#ifndef STONEREC_SGFPARSER_H_
#define STONEREC_SGFPARSER_H_

#include <string_view>

#include "stonerec/kifu.h"
#include "stonerec/sgf_token.h"

namespace stonerec {

// The record read from `sgf`; its SgfStr is a copy of `sgf`. CurNode is
// the root.
Kifu ParseSgf(std::string_view sgf);

// The record built from the tokens of `source`, which must read `sgf`.
// ParseSgf is this over SgfTokenizer; ParseSgfRegex (sgf_reference.h) is
// this over the plain regular-expression tokenizer.
Kifu ParseSgfTokens(std::string_view sgf, SgfTokenSource* source);

}  // namespace stonerec

#endif  // STONEREC_SGFPARSER_H_
