// The entries of a results file's settings line, as the match program's
// options make them (MatchSettings in options.h) and the results file
// writes, compares and hashes them (results.h). Plain values.
#ifndef BOTWIRE_MATCH_RESULTS_SETTING_H_
#define BOTWIRE_MATCH_RESULTS_SETTING_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace botwire::match::results {

// One entry of the settings line: the option's key and its value as JSON
// would hold it (texts, integers, numbers, truths). Durations are texts,
// "1500ms", or "" for none.
// Lists of texts (the engines of a tournament) are arrays. A setting that
// only tournaments and tests have (-engine, -tournament, -sprt) is left out
// while it is empty, so that a match of two engines keeps its identity.
using SettingValue = std::variant<std::string, int64_t, double, bool, std::vector<std::string>>;
struct Setting {
  std::string_view key;
  SettingValue value;
};

// Every setting of one match, in the options' table order.
using Settings = std::vector<Setting>;

}  // namespace botwire::match::results

#endif  // BOTWIRE_MATCH_RESULTS_SETTING_H_
