// Times as the programs read and write them: durations on command lines
// ("30s", "1m30s") and moments in results files and records (UTC,
// "2024-05-01T12:00:00Z"). Pure functions; any thread.
#ifndef TEXTUTIL_TIME_TEXT_H_
#define TEXTUTIL_TIME_TEXT_H_

#include <chrono>
#include <string>
#include <string_view>

namespace textutil {

// Reads a duration: one or more pieces of a decimal number and a unit
// ("ms", "s", "m", "h"), e.g. "30s", "1.5s", "250ms", "1m30s". False for
// anything else, and for values of 0 or below, under a millisecond or
// beyond a day.
bool ParseDuration(std::string_view text, std::chrono::milliseconds* out);

// `at` as the results file writes times: UTC, "2024-05-01T12:00:00Z".
std::string UtcTimestamp(std::chrono::system_clock::time_point at);

}  // namespace textutil

#endif  // TEXTUTIL_TIME_TEXT_H_
