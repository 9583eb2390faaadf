// A drawing of a board position as inline SVG, for the HTML report: the
// grid with its coordinates, the stones, the points an expectation names
// (green squares) and the engine's answer (a red circle). Pure functions;
// any thread.
#ifndef BOTWIRE_REGRESS_BOARD_SVG_H_
#define BOTWIRE_REGRESS_BOARD_SVG_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stonerec/board.h"

namespace botwire::regress {

using Point = std::pair<int64_t, int64_t>;

// The points on a board of `size` lines that `text` names as GTP vertices
// ("B2", "q16"; "I" is no column), in the order written, each once.
std::vector<Point> VerticesIn(std::string_view text, int64_t size);

// The <svg> element. `answer` off the board (a pass) is not drawn.
std::string BoardSvg(const stonerec::Board& board, const std::vector<Point>& expected,
                     Point answer);

}  // namespace botwire::regress

#endif  // BOTWIRE_REGRESS_BOARD_SVG_H_
