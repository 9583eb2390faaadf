/*
 * Spells out nine columns by nineteen rows as comma-separated vertices.
 */
#include "bench/peers/legal_moves.h"

namespace bench::peers {

std::string LegalMovesArgument(int colour) {
  static constexpr char kColumns[] = "ABCDEFGHJKLMNOPQRST";
  const int first = colour == 1 ? 0 : 10;
  std::string arg = "moves=";
  for (int row = 1; row <= 19; ++row) {
    for (int column = first; column < first + 9; ++column) {
      // 6 is the length of "moves=", so the first vertex gets no comma.
      if (arg.size() > 6) arg += ',';
      arg += kColumns[column];
      arg += std::to_string(row);
    }
  }
  return arg;
}

}  // namespace bench::peers
