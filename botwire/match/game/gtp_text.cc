#include "botwire/match/game/gtp_text.h"

#include <algorithm>
#include <cmath>

#include "stonerec/util.h"
#include "textutil/number.h"
#include "textutil/unicode.h"

namespace botwire::match::game {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> SetupCommands(const GameRules& rules) {
  std::vector<std::string> commands = {"boardsize " + std::to_string(rules.size), "clear_board",
                                       "komi " + ShortestDecimal(rules.komi)};
  if (rules.handicap > 0) commands.push_back("fixed_handicap " + std::to_string(rules.handicap));
  return commands;
}

MoveAnswer ReadMoveAnswer(std::string_view text, int64_t size) {
  const std::string_view word = textutil::TrimSpace(text);
  MoveAnswer answer;
  if (EqualsIgnoringCase(word, "pass")) {
    answer.kind = MoveAnswer::kPass;
    answer.point = {-1, -1};
    return answer;
  }
  if (EqualsIgnoringCase(word, "resign")) {
    answer.kind = MoveAnswer::kResign;
    return answer;
  }
  // StoneToXY takes any first byte for a column and a signed row; a move
  // is a column letter and one to three digits.
  if (word.size() < 2 || word.size() > 4) return answer;
  const char letter = LowerAscii(word[0]);
  if (letter < 'a' || letter > 'z' || letter == 'i') return answer;
  if (word.find_first_not_of("0123456789", 1) != std::string_view::npos) return answer;
  const auto [x, y] = stonerec::StoneToXY(word, size);
  if (x < 0 || x >= size || y < 0 || y >= size) {
    answer.kind = MoveAnswer::kOffBoard;
    return answer;
  }
  answer.kind = MoveAnswer::kPoint;
  answer.point = {x, y};
  return answer;
}

bool ListsCommand(std::string_view list, std::string_view command) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    if (textutil::TrimSpace(list.substr(start, end - start)) == command) return true;
    start = end + 1;
  }
  return false;
}

bool ReadFreeHandicap(std::string_view text, int64_t size, int64_t asked,
                      std::vector<Point>* points, std::string* why) {
  std::vector<Point> read;
  const std::vector<std::string_view> words = textutil::SplitFields(text);
  if (words.size() < 2 || static_cast<int64_t>(words.size()) > asked) {
    *why = std::to_string(words.size()) + " stones, want 2 to " + std::to_string(asked);
    return false;
  }
  for (std::string_view word : words) {
    const MoveAnswer answer = ReadMoveAnswer(word, size);
    if (answer.kind != MoveAnswer::kPoint) {
      *why = std::string(word) + " is no point of the board";
      return false;
    }
    if (std::find(read.begin(), read.end(), answer.point) != read.end()) {
      *why = std::string(word) + " twice";
      return false;
    }
    read.push_back(answer.point);
  }
  *points = std::move(read);
  return true;
}

bool ReadPointList(std::string_view text, int64_t size, std::vector<Point>* points) {
  std::vector<Point> read;
  for (std::string_view word : textutil::SplitFields(text)) {
    const MoveAnswer answer = ReadMoveAnswer(word, size);
    if (answer.kind != MoveAnswer::kPoint) return false;
    read.push_back(answer.point);
  }
  std::sort(read.begin(), read.end(), [](const Point& a, const Point& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  read.erase(std::unique(read.begin(), read.end()), read.end());
  *points = std::move(read);
  return true;
}

std::string PointListText(const std::vector<Point>& points, int64_t size) {
  if (points.empty()) return "none";
  std::string text;
  for (const Point& p : points) {
    if (!text.empty()) text += " ";
    text += VertexText(p, size);
  }
  return text;
}

std::string VertexText(Point point, int64_t size) {
  return stonerec::CoorToBoardNode(point.x, point.y, size);
}

bool ReadScore(std::string_view text, Score* score) {
  const std::string_view word = textutil::TrimSpace(text);
  if (word == "0") {
    *score = Score{};
    return true;
  }
  if (word.size() < 3 || word[1] != '+') return false;
  const char side = LowerAscii(word[0]);
  if (side != 'b' && side != 'w') return false;
  double margin = 0;
  if (textutil::ParseFloat64(word.substr(2), &margin) != textutil::NumberStatus::kOk ||
      !std::isfinite(margin) || margin < 0 || word[2] == '-' || word[2] == '+') {
    return false;
  }
  *score = margin == 0 ? Score{} : Score{side == 'b' ? 1 : -1, margin};
  return true;
}

}  // namespace botwire::match::game
