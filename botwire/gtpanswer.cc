/*
 * Reads one line as an answer header in a single pass from left to right, filling the header only
 * after the last check, so a refused line leaves it untouched.
 */
#include "botwire/gtpanswer.h"

#include "textutil/number.h"

namespace botwire {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

AnswerLine ParseAnswerHeader(std::string_view line, AnswerHeader* header) {
  if (line.empty() || (line[0] != '=' && line[0] != '?')) return AnswerLine::kNone;
  size_t i = 1;
  while (i < line.size() && IsDigit(line[i])) ++i;
  const bool has_id = i > 1;
  // "=5x" stops at x with i = 2 and is refused; "=" alone is at its end and passes with empty
  // text.
  if (i < line.size() && !IsBlank(line[i])) return AnswerLine::kUnreadable;
  int64_t id = -1;
  if (has_id && textutil::ParseInt64(line.substr(1, i - 1), &id) != textutil::NumberStatus::kOk) {
    return AnswerLine::kUnreadable;  // beyond 64 bits
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  header->Success = line[0] == '=';
  header->HasId = has_id;
  header->Id = id;
  header->Text = line.substr(i);
  return AnswerLine::kAnswer;
}

}  // namespace botwire
