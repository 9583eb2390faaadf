// The test engine refuses an argument it does not know, before it does
// anything else: a mistyped scenario would otherwise run the default engine
// and the test that gave it would test nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/program_run.h"

namespace {

const std::string kEngine = TESTENGINE_PATH;

TEST(TestEngineTest, RefusesAnUnknownArgumentBeforeDoingAnything) {
  testsupport::TempDir dir("testengine");
  // stdout=, stderr= and exit=start act at start-up: a refusal that came
  // after any of them would show in the output or the status.
  const std::vector<std::string> start_up = {"stdout=started", "stderr=noted", "exit=start:0:5"};
  struct Case {
    std::string unknown;  // empty: every argument is known
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"", 5, "started", "noted"},
      {"typo=1", 2, "", "testengine: unknown argument \"typo=1\"\n"},
      {"answer:t1", 2, "", "testengine: unknown argument \"answer:t1\"\n"},  // no "="
      {"linger=1", 2, "", "testengine: unknown argument \"linger=1\"\n"},    // a bare word's
      {"noids", 2, "", "testengine: unknown argument \"noids\"\n"},
      {"anser:t1=B2", 2, "", "testengine: unknown argument \"anser:t1=B2\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unknown);
    // The unknown argument among known ones, the bare words included.
    std::vector<std::string> args = {"keepsigpipe", "noid"};
    if (!c.unknown.empty()) args.push_back(c.unknown);
    args.insert(args.end(), start_up.begin(), start_up.end());
    const testsupport::ProgramOutput run =
        testsupport::Collect(testsupport::StartProgram(kEngine, "testengine", args, dir.path()));
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
