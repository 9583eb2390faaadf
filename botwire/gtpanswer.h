// The first line of a GTP 2 answer: "=ID text" or "?ID text".
#ifndef BOTWIRE_GTPANSWER_H_
#define BOTWIRE_GTPANSWER_H_

#include <cstdint>
#include <string_view>

namespace botwire {

struct AnswerHeader {
  bool Success = false;  // "=" rather than "?"
  bool HasId = false;    // digits follow the mark
  // The id when HasId; -1 for one too large for 64 bits, which names no
  // command of ours.
  int64_t Id = -1;
  // The rest of the line after the id and the blanks (spaces, tabs) after
  // it; a view into the line given.
  std::string_view Text;
};

// Reads `line` (without its line feed) as the first line of an answer: the
// mark "=" or "?" in the first byte, then an id of decimal digits or none,
// then a blank or the end of the line. Anything else ("=Q16", " = x",
// "??") is no answer: returns false and leaves *header as it was. Pure; any
// thread.
bool ParseAnswerHeader(std::string_view line, AnswerHeader* header);

}  // namespace botwire

#endif  // BOTWIRE_GTPANSWER_H_
