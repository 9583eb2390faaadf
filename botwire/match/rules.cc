#include "botwire/match/rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "stonerec/util.h"
#include "textutil/number.h"
#include "textutil/unicode.h"

namespace botwire::match {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, so `lower` must already be in lower case or nothing will match.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view RuleSetText(RuleSet rules) {
  return rules == RuleSet::kTrompTaylor ? "tromp-taylor" : "chinese";
}

std::string_view ScorerText(Scorer scorer) { return scorer == Scorer::kArea ? "area" : "engines"; }

int64_t MaxFixedHandicap(int64_t size) {
  if (size < 7 || size > 25) return 0;
  if (size == 7 || size % 2 == 0) return 4;
  return 9;
}

std::vector<Point> FixedHandicapPoints(int64_t size, int64_t stones) {
  if (stones < 2 || stones > MaxFixedHandicap(size)) return {};
  const int64_t edge = size >= 13 ? 3 : 2;  // the fourth or third line
  const int64_t low = edge;
  const int64_t high = size - 1 - edge;
  const int64_t mid = (size - 1) / 2;
  // In GTP's order: D4 Q16 D16 Q4, then D10 Q10, then K4 K16 on 19x19,
  // with the centre K10 last whenever the count is odd.
  const Point corners[] = {{low, high}, {high, low}, {low, low}, {high, high}};
  const Point sides[] = {{low, mid}, {high, mid}, {mid, high}, {mid, low}};
  std::vector<Point> points;
  const int64_t even = stones - stones % 2;
  const int64_t corner_count = stones == 3 ? 3 : std::min<int64_t>(even, 4);
  for (int64_t i = 0; i < corner_count; ++i) points.push_back(corners[i]);
  for (int64_t i = 0; i < even - 4; ++i) points.push_back(sides[i]);
  if (stones % 2 == 1 && stones != 3) points.push_back({mid, mid});
  return points;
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
  // Columns skip the letter i, as is usual on Go boards.
  const char letter = LowerAscii(word[0]);
  if (letter < 'a' || letter > 'z' || letter == 'i') return answer;
  if (word.find_first_not_of("0123456789", 1) != std::string_view::npos) return answer;
  const auto [x, y] = stonerec::StoneToXY(word, size);
  // A vertex of the right form that the board does not have gets its own kind, apart from text
  // that is no move at all.
  if (x < 0 || x >= size || y < 0 || y >= size) {
    answer.kind = MoveAnswer::kOffBoard;
    return answer;
  }
  answer.kind = MoveAnswer::kPoint;
  answer.point = {x, y};
  return answer;
}

std::vector<std::string> SetupCommands(const GameRules& rules) {
  // The order matters to the engine: the board is cleared after resizing, and handicap stones go
  // last because they need an empty board.
  std::vector<std::string> commands = {"boardsize " + std::to_string(rules.size), "clear_board",
                                       "komi " + ShortestDecimal(rules.komi)};
  if (rules.handicap > 0) commands.push_back("fixed_handicap " + std::to_string(rules.handicap));
  return commands;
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
    // Compares points rather than words, so "d4" and "D4" count as the same stone.
    if (std::find(read.begin(), read.end(), answer.point) != read.end()) {
      *why = std::string(word) + " twice";
      return false;
    }
    read.push_back(answer.point);
  }
  *points = std::move(read);
  return true;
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
  // The length check comes first, so that the characters at 1 and 2 exist when they are read.
  if (word.size() < 3 || word[1] != '+') return false;
  const char side = LowerAscii(word[0]);
  if (side != 'b' && side != 'w') return false;
  double margin = 0;
  // The sign is checked in the text as well as in the value: "B+-0" parses to negative zero, which
  // is not below 0. A margin of zero, as in "B+0", then reads as a draw.
  if (textutil::ParseFloat64(word.substr(2), &margin) != textutil::NumberStatus::kOk ||
      !std::isfinite(margin) || margin < 0 || word[2] == '-' || word[2] == '+') {
    return false;
  }
  *score = margin == 0 ? Score{} : Score{side == 'b' ? 1 : -1, margin};
  return true;
}

std::string ShortestDecimal(double value) {
  // Every double, infinities and NaN included, fits in 64 bytes.
  char buf[64];
  // Without a format argument this gives the shortest text that reads back as the same double: 7.5
  // as "7.5" and 7.0 as "7". No terminator is written, hence the string from two pointers.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string ScoreResult(const Score& score) {
  if (score.winner == 0) return "0";
  return (score.winner == 1 ? "B+" : "W+") + ShortestDecimal(score.margin);
}

std::string WinResult(int64_t winner, std::string_view how) {
  // Any winner but 1 counts as White, so this is for decided games only.
  std::string text = winner == 1 ? "B+" : "W+";
  text.append(how);
  return text;
}

}  // namespace botwire::match
