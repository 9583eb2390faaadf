// The colour values of the board-record library. A node's colour `C` is one
// of these, or 0 for a node that holds no move.
#ifndef STONEREC_CONSTANTS_H_
#define STONEREC_CONSTANTS_H_

#include <cstdint>

namespace stonerec {

inline constexpr int64_t Black = 1;
inline constexpr int64_t White = -1;

}  // namespace stonerec

#endif  // STONEREC_CONSTANTS_H_
