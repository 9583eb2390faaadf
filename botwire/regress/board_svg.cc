/*
 * Finds GTP vertices in text and draws a board with marks on it as an SVG string. VerticesIn
 * yields zero-based points that lie on the board, the form BoardSvg takes for its green squares.
 * BoardSvg counts x from the left and y from the top, and builds the picture back to front: wood,
 * lines and labels, stones, then marks. Nothing is kept between calls.
 */
#include "botwire/regress/board_svg.h"

#include <algorithm>

#include "stonerec/util.h"

namespace botwire::regress {
namespace {

constexpr int kCell = 24;    // pixels between lines
constexpr int kMargin = 28;  // room for the coordinates

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Num(int64_t v) { return std::to_string(v); }

}  // namespace

std::vector<Point> VerticesIn(std::string_view text, int64_t size) {
  std::vector<Point> points;
  for (size_t i = 0; i < text.size(); ++i) {
    // A vertex must stand alone, so a letter after a letter or digit starts none: the b of "ab3"
    // is passed over, while B2 in "[B2" is found.
    if (!IsLetter(text[i]) || (i > 0 && (IsLetter(text[i - 1]) || IsDigit(text[i - 1])))) continue;
    // Takes at most two digits: for "Q16" j ends at i + 3. In "B123" it stops before the 3, and
    // the next test drops the name rather than reading it as B12.
    size_t j = i + 1;
    while (j < text.size() && IsDigit(text[j]) && j - i <= 2) ++j;
    if (j == i + 1 || (j < text.size() && (IsLetter(text[j]) || IsDigit(text[j])))) continue;
    const char column = static_cast<char>(text[i] | 0x20);
    if (column == 'i') continue;
    const auto [x, y] = stonerec::StoneToXY(text.substr(i, j - i), size);
    if (x < 0 || y < 0 || x >= size || y >= size) continue;
    if (std::find(points.begin(), points.end(), Point{x, y}) == points.end()) {
      points.push_back({x, y});
    }
  }
  return points;
}

std::string BoardSvg(const stonerec::Board& board, const std::vector<Point>& expected,
                     Point answer) {
  const int64_t n = board.size();
  // Two margins plus n - 1 gaps: 19 lines give 56 + 18 * 24 = 488 pixels. For n = 0 the gap count
  // is held at 0, leaving the bare margins.
  const int64_t side = 2 * kMargin + (n > 0 ? n - 1 : 0) * kCell;
  auto at = [](int64_t v) { return Num(kMargin + v * kCell); };
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"board\" width=\"" +
                  Num(side) + "\" height=\"" + Num(side) + "\" viewBox=\"0 0 " + Num(side) + " " +
                  Num(side) + "\">";
  s += "<rect width=\"" + Num(side) + "\" height=\"" + Num(side) + "\" fill=\"#dcb35c\"/>";
  for (int64_t i = 0; i < n; ++i) {
    s += "<line x1=\"" + at(0) + "\" y1=\"" + at(i) + "\" x2=\"" + at(n - 1) + "\" y2=\"" + at(i) +
         "\" stroke=\"#000\"/>";
    s += "<line x1=\"" + at(i) + "\" y1=\"" + at(0) + "\" x2=\"" + at(i) + "\" y2=\"" + at(n - 1) +
         "\" stroke=\"#000\"/>";
    const std::string column = stonerec::CoorToBoardNode(i, 0, n).substr(0, 1);
    s += "<text x=\"" + at(i) + "\" y=\"14\" text-anchor=\"middle\" font-size=\"11\">" + column +
         "</text>";
    // y places the baseline, so 4 more pixels roughly centre the digits on their line. Rows count
    // from the bottom: of 19, the top one (i = 0) reads 19.
    s += "<text x=\"12\" y=\"" + Num(kMargin + i * kCell + 4) +
         "\" text-anchor=\"middle\" font-size=\"11\">" + Num(n - i) + "</text>";
  }
  for (int64_t y = 0; y < n; ++y) {
    for (int64_t x = 0; x < n; ++x) {
      const int c = board.At(x, y);
      if (c == 0) continue;
      // The radius is 11 and neighbours are 24 apart, so stones do not touch.
      s += "<circle class=\"" + std::string(c > 0 ? "black" : "white") + "\" cx=\"" + at(x) +
           "\" cy=\"" + at(y) + "\" r=\"" + Num(kCell / 2 - 1) + "\" fill=\"" +
           (c > 0 ? "#000" : "#fff") + "\" stroke=\"#000\"/>";
    }
  }
  // SVG paints later elements over earlier ones, so marks come after the stones to stay visible.
  // Unlike `answer`, these points are not range-checked here.
  for (const Point& p : expected) {
    s += "<rect class=\"expected\" x=\"" + Num(kMargin + p.first * kCell - 7) + "\" y=\"" +
         Num(kMargin + p.second * kCell - 7) +
         "\" width=\"14\" height=\"14\" fill=\"none\" stroke=\"#0a0\" stroke-width=\"3\"/>";
  }
  if (answer.first >= 0 && answer.second >= 0 && answer.first < n && answer.second < n) {
    s += "<circle class=\"answer\" cx=\"" + at(answer.first) + "\" cy=\"" + at(answer.second) +
         "\" r=\"6\" fill=\"none\" stroke=\"#d00\" stroke-width=\"3\"/>";
  }
  return s + "</svg>";
}

}  // namespace botwire::regress
