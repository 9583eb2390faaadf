// The JUnit XML report that CI systems (Jenkins, GitLab) read:
//   <testsuites tests= failures= errors= skipped= time=>
//     <testsuite name="FILE" tests= failures= errors= skipped= time=>
//       <testcase classname="FILE" name="101 reg_genmove black" time=>
//         <failure message="expected [B2], got A1" type="unexpected-fail"/>
// Unexpected failures and unexpected passes are failures; timeouts,
// crashes and set-up errors are errors; expected failures and tests not run
// are skipped, with their reason. An engine that could not start is one
// error case of its file. Text is escaped for XML, and characters XML 1.0
// cannot hold (control characters, bytes that are not UTF-8) are replaced.
// Pure function; any thread.
#ifndef BOTWIRE_REGRESS_JUNIT_H_
#define BOTWIRE_REGRESS_JUNIT_H_

#include <string>
#include <vector>

#include "botwire/regress/run_file.h"

namespace botwire::regress {

std::string JunitXml(const std::vector<FileResult>& files);

}  // namespace botwire::regress

#endif  // BOTWIRE_REGRESS_JUNIT_H_
