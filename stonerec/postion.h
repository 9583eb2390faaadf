// A board position: one entry per point of a Size by Size board.
//
// Size comes unchecked from record text, so its square may be far beyond
// what memory holds, or beyond int64_t. A position holds at most
// kMaxSchemaEntries entries: when Size * Size would exceed that (that is,
// when |Size| > kMaxSchemaSide), Schema is empty and Size keeps its value.
// The bound is far above every real board (SGF itself stops at 52 lines).
// Within it a negative size still gives Size * Size entries.
//
// A position is a plain value; it is not safe for concurrent change.
#ifndef STONEREC_POSTION_H_
#define STONEREC_POSTION_H_

#include <cstdint>
#include <vector>

#include "stonerec/node.h"

namespace stonerec {

inline constexpr int64_t kMaxSchemaSide = 1024;
inline constexpr int64_t kMaxSchemaEntries = kMaxSchemaSide * kMaxSchemaSide;

struct Position {
  std::vector<int64_t> Schema;  // all 0 in a new position
  int64_t Size = 0;             // lines in each direction
  int64_t BlackCap = 0, WhiteCap = 0;
  Node HisNode;
  bool revert = false;

  // A new list of Size * Size zeros, or an empty list when |Size| is above
  // kMaxSchemaSide. Never overflows; leaves the position unchanged.
  std::vector<int64_t> CreateSchema() const;
};

// A position with `size` and Schema from CreateSchema; all else zero.
Position NewPosition(int64_t size);

}  // namespace stonerec

#endif  // STONEREC_POSTION_H_
