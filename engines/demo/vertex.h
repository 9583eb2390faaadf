// GTP vertices and colours: "A1" is the lower-left point, columns skip
// "I", rows count from the bottom; "pass" is a pass. Pure functions.
#ifndef ENGINES_DEMO_VERTEX_H_
#define ENGINES_DEMO_VERTEX_H_

#include <string>
#include <string_view>

#include "engines/demo/board.h"

namespace engines::demo {

enum class VertexStatus {
  kOk,        // *point holds the point or kPass
  kSyntax,    // not a vertex at all
  kOffBoard,  // a vertex, but outside this board
};

// Reads a vertex in either case: a letter A..Z other than I and a row
// number 1..25 without sign or leading zero, or "pass". *point is set only
// for kOk.
VertexStatus ParseVertex(std::string_view text, const Board& board, int* point);

// The upper-case vertex of `point` (a point on the board or kPass).
std::string FormatVertex(const Board& board, int point);

// Reads "b", "black", "w" or "white" in any case; false for anything else.
bool ParseColor(std::string_view text, Color* color);

}  // namespace engines::demo

#endif  // ENGINES_DEMO_VERTEX_H_
