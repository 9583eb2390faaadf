#include "textutil/time_text.h"

#include <time.h>

#include <cmath>
#include <cstdint>

#include "textutil/number.h"

namespace textutil {

bool ParseDuration(std::string_view text, std::chrono::milliseconds* out) {
  if (text.empty()) return false;
  double total_ms = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t digits_end = at;
    while (digits_end < text.size() &&
           ((text[digits_end] >= '0' && text[digits_end] <= '9') || text[digits_end] == '.')) {
      ++digits_end;
    }
    size_t unit_end = digits_end;
    while (unit_end < text.size() && text[unit_end] >= 'a' && text[unit_end] <= 'z') ++unit_end;
    double number = 0;
    if (digits_end == at ||
        ParseFloat64(text.substr(at, digits_end - at), &number) !=
            NumberStatus::kOk) {
      return false;
    }
    const std::string_view unit = text.substr(digits_end, unit_end - digits_end);
    double scale = 0;
    if (unit == "ms") {
      scale = 1;
    } else if (unit == "s") {
      scale = 1000;
    } else if (unit == "m") {
      scale = 60 * 1000;
    } else if (unit == "h") {
      scale = 3600 * 1000;
    } else {
      return false;
    }
    total_ms += number * scale;
    if (!(total_ms <= 24.0 * 3600 * 1000)) return false;  // NaN too
    at = unit_end;
  }
  if (total_ms < 1) return false;
  *out = std::chrono::milliseconds(static_cast<int64_t>(std::llround(total_ms)));
  return true;
}

std::string UtcTimestamp(std::chrono::system_clock::time_point at) {
  const time_t seconds = std::chrono::system_clock::to_time_t(at);
  tm utc{};
  gmtime_r(&seconds, &utc);
  char buf[64];
  const size_t n = strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(buf, n);
}

}  // namespace textutil
