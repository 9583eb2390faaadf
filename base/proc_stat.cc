#include "base/proc_stat.h"

#include <cstdint>
#include <limits>

#include "base/file_read.h"

namespace botwire {
namespace {

// Splits the fields after the command name, one at a time.
class Fields {
 public:
  explicit Fields(std::string_view rest) : rest_(rest) {}

  // The next field; false when the line has none left.
  bool Next(std::string_view* field) {
    size_t start = 0;
    while (start < rest_.size() && isBlank(rest_[start])) ++start;
    if (start == rest_.size()) return false;
    size_t end = start;
    while (end < rest_.size() && !isBlank(rest_[end])) ++end;
    *field = rest_.substr(start, end - start);
    rest_.remove_prefix(end);
    return true;
  }
  bool Skip(int count) {
    std::string_view ignored;
    for (int i = 0; i < count; ++i) {
      if (!Next(&ignored)) return false;
    }
    return true;
  }

 private:
  static bool isBlank(char c) { return c == ' ' || c == '\n'; }
  std::string_view rest_;
};

// A decimal number of at most `max`; digits only.
bool parseNumber(std::string_view text, uint64_t max, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (max - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

bool nextNumber(Fields* fields, uint64_t* value) {
  std::string_view field;
  return fields->Next(&field) && parseNumber(field, std::numeric_limits<uint64_t>::max(), value);
}

bool nextPid(Fields* fields, pid_t* pid) {
  std::string_view field;
  uint64_t value = 0;
  if (!fields->Next(&field) ||
      !parseNumber(field, static_cast<uint64_t>(std::numeric_limits<pid_t>::max()), &value)) {
    return false;
  }
  *pid = static_cast<pid_t>(value);
  return true;
}

}  // namespace

bool ParseProcStat(std::string_view text, ProcStat* stat) {
  const size_t open_paren = text.find('(');
  const size_t close_paren = text.rfind(')');
  if (open_paren == std::string_view::npos || close_paren == std::string_view::npos ||
      close_paren < open_paren) {
    return false;
  }
  Fields head(text.substr(0, open_paren));
  std::string_view extra;
  if (!nextPid(&head, &stat->pid) || head.Next(&extra)) return false;
  stat->command.assign(text.substr(open_paren + 1, close_paren - open_paren - 1));

  Fields fields(text.substr(close_paren + 1));
  std::string_view state;
  if (!fields.Next(&state) || state.size() != 1) return false;
  stat->state = state[0];
  return nextPid(&fields, &stat->ppid) && nextPid(&fields, &stat->pgrp) &&
         nextPid(&fields, &stat->session) &&
         fields.Skip(2) &&  // tty_nr, tpgid
         nextNumber(&fields, &stat->flags) &&
         fields.Skip(4) &&  // minflt, cminflt, majflt, cmajflt
         nextNumber(&fields, &stat->utime) && nextNumber(&fields, &stat->stime) &&
         nextNumber(&fields, &stat->cutime) && nextNumber(&fields, &stat->cstime) &&
         fields.Skip(4) &&  // priority, nice, num_threads, itrealvalue
         nextNumber(&fields, &stat->starttime);
}

std::string ProcStatPath(pid_t pid) { return "/proc/" + std::to_string(pid) + "/stat"; }

Error ReadProcStat(pid_t pid, ProcStat* stat) {
  const std::string path = ProcStatPath(pid);
  std::string text;
  Error read = ReadWholeFile(path, kProcStatCap, &text);
  if (!read.ok()) return read;
  if (!ParseProcStat(text, stat)) return Error::Failure("unreadable " + path);
  return Error();
}

std::vector<pid_t> ParsePidList(std::string_view text) {
  std::vector<pid_t> pids;
  int64_t v = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (v < 0) v = 0;
      // Past 32 bits it stays past them: no pid, and no prefix of one.
      v = v <= INT32_MAX ? v * 10 + (c - '0') : v;
      continue;
    }
    if (v > 0 && v <= INT32_MAX) pids.push_back(static_cast<pid_t>(v));
    v = -1;
  }
  if (v > 0 && v <= INT32_MAX) pids.push_back(static_cast<pid_t>(v));
  return pids;
}

}  // namespace botwire
