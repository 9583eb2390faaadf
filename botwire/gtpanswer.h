// The first line of a GTP 2 answer: "=ID text" or "?ID text".
#ifndef BOTWIRE_GTPANSWER_H_
#define BOTWIRE_GTPANSWER_H_

#include <cstdint>
#include <string_view>

namespace botwire {

struct AnswerHeader {
  bool Success = false;  // "=" rather than "?"
  bool HasId = false;    // digits follow the mark
  int64_t Id = -1;       // the id when HasId, else -1
  // The rest of the line after the id and the blanks (spaces, tabs) after
  // it; a view into the line given.
  std::string_view Text;
};

// What a line of standard output is, read outside an answer.
enum class AnswerLine {
  kNone,        // no answer at all (a banner, a log line): passed over
  kAnswer,      // the first line of an answer; *header is filled
  kUnreadable,  // begins with a mark but cannot be read
};

// Reads `line` (without its line feed) as the first line of an answer: the
// mark "=" or "?" in the first byte, then an id of decimal digits or none,
// then a blank or the end of the line. A line whose first byte is no mark
// (" = x", "", "thinking") is kNone. A line that begins with a mark but
// whose id cannot be read is kUnreadable: the mark followed by anything but
// digits, a blank or the end ("=Q16", "??"), digits followed by anything
// but a blank or the end ("=5x"), or an id too large for 64 bits. Only
// kAnswer fills *header. Pure; any thread.
AnswerLine ParseAnswerHeader(std::string_view line, AnswerHeader* header);

}  // namespace botwire

#endif  // BOTWIRE_GTPANSWER_H_
