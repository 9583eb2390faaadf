/*
 * Writes test results as JSON lines and reads such lines back as seconds per file. Both sides must
 * agree on the keys "file" and "seconds": a line that lacks either is skipped without a message.
 */
#include "botwire/regress/results_file.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace botwire::regress {

std::string ResultLines(const FileResult& file) {
  std::string out;
  for (const TestResult& t : file.tests) {
    // Seconds are rounded to the millisecond, so 0.0004 is written as 0.0, which FileSeconds then
    // passes over.
    nlohmann::ordered_json line = {
        {"file", file.path},
        {"number", t.number},
        {"command", t.command},
        {"expectation", t.expectation},
        {"answer", t.answer},
        {"outcome", std::string(OutcomeName(t.outcome))},
        {"detail", t.detail},
        {"seconds", std::round(t.seconds * 1000) / 1000},
    };
    out += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '\n';
  }
  return out;
}

std::map<std::string, double> FileSeconds(std::string_view text) {
  std::map<std::string, double> seconds;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Bad text gives a discarded value instead of an exception; it is not an object, so a cut-off
    // line is skipped.
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    const auto file = j.find("file");
    const auto secs = j.find("seconds");
    if (file == j.end() || !file->is_string() || secs == j.end() || !secs->is_number()) continue;
    const double s = secs->get<double>();
    if (std::isfinite(s) && s > 0) seconds[file->get<std::string>()] += s;
  }
  return seconds;
}

}  // namespace botwire::regress
