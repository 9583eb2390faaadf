// The runner's results file: one JSON object per line and test,
//   {"file":"tiny.tst","number":101,"command":"reg_genmove black",
//    "expectation":"[B2]","answer":"B2","outcome":"pass","detail":"",
//    "seconds":0.012}
// written with nlohmann-json (bytes that are not UTF-8 become U+FFFD). A
// later run reads it back for how long each file took, to start the
// longest files first. Pure functions; any thread.
#ifndef BOTWIRE_REGRESS_RESULTS_FILE_H_
#define BOTWIRE_REGRESS_RESULTS_FILE_H_

#include <map>
#include <string>
#include <string_view>

#include "botwire/regress/run_file.h"

namespace botwire::regress {

// The lines of one file's tests, each with its line feed.
std::string ResultLines(const FileResult& file);

// From the text of an earlier results file: the seconds each file's tests
// took, added up, by file. Lines that do not read are skipped.
std::map<std::string, double> FileSeconds(std::string_view text);

}  // namespace botwire::regress

#endif  // BOTWIRE_REGRESS_RESULTS_FILE_H_
