#include "botwire/session_options.h"

#include <cstdint>
#include <cstdio>

namespace botwire {

size_t LinkLineLimit(const SessionOptions& options) {
  const size_t line = options.max_line, answer = options.max_answer_bytes;
  if (line == 0) return answer;
  if (answer == 0) return line;
  return line < answer ? line : answer;
}

std::string FormatDuration(std::chrono::milliseconds d) {
  const int64_t count = d.count();
  // The magnitude in unsigned arithmetic, so that the most negative count
  // has one too.
  const uint64_t magnitude =
      count < 0 ? uint64_t{0} - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  std::string text = count < 0 ? "-" : "";
  if (magnitude < 1000) return text + std::to_string(magnitude) + "ms";
  text += std::to_string(magnitude / 1000);
  if (uint64_t millis = magnitude % 1000) {
    char frac[8];
    snprintf(frac, sizeof frac, ".%03u", static_cast<unsigned>(millis));
    std::string_view f(frac);
    while (f.back() == '0') f.remove_suffix(1);
    text += f;
  }
  return text + "s";
}

}  // namespace botwire
