// The text types of SGF values, and the text a value of each stands for.
//
// In a record a text value is written with escapes: a backslash takes the
// byte after it as that byte itself ("\]" is "]", "\\" is "\"), and a
// backslash before a line break joins the lines (a soft line break, which
// stands for nothing). A line break is LF, CR, CR LF or LF CR. Text keeps
// its other line breaks; SimpleText is one line, so each line break and
// every other white space byte in it stands for a blank.
//
// Pure functions, callable from any thread.
#ifndef STONEREC_SGF_TEXT_H_
#define STONEREC_SGF_TEXT_H_

#include <string>
#include <string_view>

namespace stonerec {

enum class SgfTextKind {
  kRaw,         // not a text: points, numbers, composed or unknown values
  kText,        // "C", "GC"
  kSimpleText,  // game information and names: "GN", "PB", "PW", "N", ...
};

// The kind of the values of `identifier`, written in capitals: kText for
// "C" and "GC"; kSimpleText for "AN", "BR", "BT", "CP", "DT", "EV", "GN",
// "N", "ON", "OT", "PB", "PC", "PW", "RE", "RO", "RU", "SO", "US", "WR"
// and "WT"; kRaw for every other identifier (a composed value such as
// "AP" or "LB" keeps its escapes, which tell its separator from its text).
SgfTextKind SgfTextKindOf(std::string_view identifier);

// The text that `value` (a value without its brackets) stands for as a
// value of `kind`; kRaw gives `value` itself. A backslash at the very end
// takes nothing and is dropped. The result is `value` itself when nothing
// changes, else a view of `*buffer` (whose old content is lost), valid
// while `*buffer` stays unchanged; `value` must not point into `*buffer`.
std::string_view SgfTextValue(std::string_view value, SgfTextKind kind,
                              std::string* buffer);

}  // namespace stonerec

#endif  // STONEREC_SGF_TEXT_H_
