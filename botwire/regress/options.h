// botwire-regress's command line.
//
//   botwire-regress -engine CMD [options] FILE.tst...
//
// Options are written like the match program's (textutil/flags.h): one or
// two hyphens, the value after "=" or as the next argument; "--" or the
// first argument that does not start with "-" ends them, and the words
// after them are the files. -ignore-case and -version take no value (or
// "=true" / "=false"). Integers are decimal.
//
// Parsing is a pure function of the argument list: it prints nothing and
// ends nothing. main prints what the outcome holds and ends with its status.
#ifndef BOTWIRE_REGRESS_OPTIONS_H_
#define BOTWIRE_REGRESS_OPTIONS_H_

#include <chrono>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace botwire::regress {

struct RegressOptions {
  std::string engine;
  int64_t threads = 0;  // 0: the number of cores
  std::chrono::milliseconds command_time{60000};
  std::set<int64_t> only;  // empty: every test
  bool ignore_case = false;
  std::string results;  // JSON lines; empty: none
  std::string junit;    // JUnit XML; empty: none
  std::string report;   // HTML report directory; empty: none
  std::vector<std::string> files;
};

enum class RegressAction { kRun, kHelp, kVersion, kRefuse };

struct ParsedRegressOptions {
  RegressAction action = RegressAction::kRefuse;
  RegressOptions options;
  std::string message;  // kRefuse: one line without "\n"
};

// `args` starts with the program name. Refusals, with their texts:
//   bad flag syntax: ARG
//   flag provided but not defined: -NAME
//   flag needs an argument: -NAME
//   invalid value "V" for flag -NAME: REASON
//   -engine is required
//   no .tst file given
ParsedRegressOptions ParseRegressOptions(std::span<const std::string_view> args);

// Reads "101,203-210": numbers of 1 or more and ranges LOW-HIGH (LOW <=
// HIGH, at most 100000 numbers in all). False for anything else.
bool ParseTestList(std::string_view text, std::set<int64_t>* out);

// The usage listing, every line ending in "\n".
std::string RegressUsage(std::string_view program);

}  // namespace botwire::regress

#endif  // BOTWIRE_REGRESS_OPTIONS_H_
