// Readers of an engine's analysis text: the lines it writes on standard
// error while it searches, one per candidate move.
//
//   older form:   MOVE -> VISITS (V: WIN%) (N: PRIOR%) PV: MOVE MOVE ...
//   0.17 and on:  MOVE -> VISITS (V: WIN%) (LCB: LCB%) (N: PRIOR%) PV: ...
//
// Every line that holds "->" is a candidate and gives one record, in line
// order; other lines are skipped. A line is cut from the left, without
// checking its form: Select is the text before the first "->", trimmed;
// the text after it, up to a second "->", is cut at every "(" into the
// visits, the win rate, (the bound,) and the prior with the line of play.
// Each label ("V:", "LCB:", "N:") is removed wherever it stands in its
// part, and "%)" from the win rate; the bound and the prior end at their
// first "%)", and the line of play, up to the next "%)", counts only when
// its first word is "PV:". Its moves, up to the limit, are converted with
// StoneToXY and CoorToSgfNode (stonerec/util.h), so that a word that is no
// vertex becomes "tt".
//
// Numbers that cannot be read (visits beyond a signed 64-bit integer and
// percentages beyond a double included) are 0. Only "\n" ends a line; a
// "\r" before it is white space. A candidate line that lacks a part the
// reader looks for (no "(" after the "->", too few parenthesised parts, or
// no "%)" ending the prior) still gives a record: the missing parts read
// as empty text, so their numbers are 0 and the line of play is empty.
//
// Neither reader fails; both take time linear in the length of the text,
// are pure and callable from any thread. The records belong to the caller.
#ifndef STONEREC_PARSE_LZ_OUTPUT_H_
#define STONEREC_PARSE_LZ_OUTPUT_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stonerec {

// One candidate move.
struct AIOutput {
  double WineRate = 0;            // "wine_rate": win rate after "V:", percent
  std::string Select;             // "select": the move before "->", trimmed
  int64_t Times = 0;              // "times": visits
  double Chance = 0;              // "chance": prior after "N:", percent
  std::vector<std::string> Diagram;  // "branches": line of play, SGF points
  double LCB = 0;                 // "lcb": only from ParseLZOutputV17
};

// The records and the first record's win rate (0 when there is none).
using LZOutput = std::pair<std::vector<AIOutput>, double>;

// `size` counts GTP rows; `limit` is the most moves kept in each Diagram:
// its first value, 10 when it is empty; 0 or less keeps none.
LZOutput ParseLZOutput(std::string_view text, int64_t size,
                       std::initializer_list<int64_t> limit = {});
LZOutput ParseLZOutputV17(std::string_view text, int64_t size,
                          std::initializer_list<int64_t> limit = {});

}  // namespace stonerec

#endif  // STONEREC_PARSE_LZ_OUTPUT_H_
