// Test support: runs the real match program and collects what it says, and
// checks that it leaves no process behind.
//
// The calling process becomes a child subreaper, so any engine that
// outlived the match program would be reparented to it: Finish reports the
// processes still alive among its children once the program has ended (and
// kills and reaps them, so that no test leaves one running). Call from one
// thread at a time.
#ifndef TESTSUPPORT_SUPERVISED_RUN_H_
#define TESTSUPPORT_SUPERVISED_RUN_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/program_run.h"

namespace testsupport::supervised {

// out, err and status: as testsupport::ProgramOutput.
struct ProgramRun : testsupport::ProgramOutput {
  // Processes that were still alive, as children of this process, after
  // the program had ended: engines it left behind.
  std::vector<pid_t> leftovers;
};

// A started program: its pid and the read ends of its standard output and
// error (owned here until Finish).
using Started = testsupport::StartedProgram;

// Starts the program at `path` with argv[0] "botwire-match" and `args`,
// standard input on /dev/null, in working directory `dir`. pid -1 (and a
// test failure) when it cannot.
Started Start(const std::string& path, const std::vector<std::string>& args,
              const std::string& dir);

// Reads both streams to their end, waits for the program and looks for
// leftovers. A process still alive after the program has ended counts as
// left behind at once, unless `settle` is given: then each may take that
// long to end (for a program that died of a signal, whose last SIGKILLs may
// still be on their way; a hang guard, never a pause).
ProgramRun Finish(Started started, std::chrono::milliseconds settle = {});

// Start and Finish.
ProgramRun Run(const std::string& path, const std::vector<std::string>& args,
               const std::string& dir);

// Whether process `pid` is alive (not gone, not a zombie).
using testsupport::Alive;

// A fresh directory ("botwire-match-..." under $TMPDIR), removed with
// everything in it when the value goes; see testsupport::TempDir.
class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("botwire-match") {}
};

// Whole-file reads and writes; see testsupport/files.h.
using testsupport::ReadFile;
using testsupport::WriteFile;

// The lines of `text`, without their line feeds (a last piece without one
// is no line).
std::vector<std::string> Lines(const std::string& text);

// `text` percent-encoded for one word of the test engine's command line,
// keeping letters, digits and "._+-/,:" as they are.
std::string Percent(const std::string& text);

}  // namespace testsupport::supervised

#endif  // TESTSUPPORT_SUPERVISED_RUN_H_
