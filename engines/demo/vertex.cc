/*
 * Converts GTP text to board points and colours, and points back to text. Text rows count up from
 * the bottom while board rows count down from the top, so both directions subtract the row from
 * the board size.
 */
#include "engines/demo/vertex.h"

namespace engines::demo {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `lower` must already be in lower case, since only `text` is folded.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != lower[i]) return false;
  }
  return true;
}

}  // namespace

VertexStatus ParseVertex(std::string_view text, const Board& board, int* point) {
  if (EqualsIgnoringCase(text, "pass")) {
    *point = kPass;
    return VertexStatus::kOk;
  }
  // At most two digits follow the letter, so `row` stays below 100 and cannot overflow.
  if (text.size() < 2 || text.size() > 3) return VertexStatus::kSyntax;
  char letter = LowerAscii(text[0]);
  if (letter < 'a' || letter > 'z' || letter == 'i') return VertexStatus::kSyntax;
  int col = letter - 'a' - (letter > 'i' ? 1 : 0);
  int row = 0;
  for (char d : text.substr(1)) {
    if (d < '0' || d > '9') return VertexStatus::kSyntax;
    row = row * 10 + (d - '0');
  }
  // Refusing a leading zero also rules out row 0.
  if (text[1] == '0' || row > kMaxSize) return VertexStatus::kSyntax;
  if (col >= board.size() || row > board.size()) return VertexStatus::kOffBoard;
  *point = board.PointAt(col, board.size() - row);
  return VertexStatus::kOk;
}

std::string FormatVertex(const Board& board, int point) {
  if (point == kPass) return "pass";
  int col = board.ColOf(point);
  std::string text(1, static_cast<char>('A' + col + (col >= 8 ? 1 : 0)));
  text += std::to_string(board.size() - board.RowOf(point));
  return text;
}

bool ParseColor(std::string_view text, Color* color) {
  if (EqualsIgnoringCase(text, "b") || EqualsIgnoringCase(text, "black")) {
    *color = kBlack;
    return true;
  }
  if (EqualsIgnoringCase(text, "w") || EqualsIgnoringCase(text, "white")) {
    *color = kWhite;
    return true;
  }
  return false;
}

}  // namespace engines::demo
