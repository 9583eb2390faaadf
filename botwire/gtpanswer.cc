#include "botwire/gtpanswer.h"

#include <limits>

namespace botwire {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool ParseAnswerHeader(std::string_view line, AnswerHeader* header) {
  if (line.empty() || (line[0] != '=' && line[0] != '?')) return false;
  size_t i = 1;
  int64_t id = 0;
  bool overflow = false;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    int digit = line[i] - '0';
    if (id > (std::numeric_limits<int64_t>::max() - digit) / 10) overflow = true;
    if (!overflow) id = id * 10 + digit;
    ++i;
  }
  const bool has_id = i > 1;
  if (i < line.size() && !IsBlank(line[i])) return false;
  while (i < line.size() && IsBlank(line[i])) ++i;
  header->Success = line[0] == '=';
  header->HasId = has_id;
  header->Id = has_id && !overflow ? id : -1;
  header->Text = line.substr(i);
  return true;
}

}  // namespace botwire
