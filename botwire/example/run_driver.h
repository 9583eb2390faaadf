// Test support: runs the real driver executable and collects everything it
// says.
//
// The calling process becomes a child subreaper, so engines that outlive
// the driver (record replay and fatal stops leave them to end by
// themselves) are reparented to it; RunDriver reaps them before it returns,
// so no test leaves an engine running. Call from one thread at a time.
#ifndef BOTWIRE_EXAMPLE_RUN_DRIVER_H_
#define BOTWIRE_EXAMPLE_RUN_DRIVER_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/program_run.h"

namespace botwire::example::testing {

// out and err: all the driver wrote on each; status: its exit status, or
// 128 + N when signal N ended it.
using DriverRun = testsupport::ProgramOutput;

// Runs the driver at `path` with argv[0] "botwire" and then `args`, with
// standard input on /dev/null, in working directory `dir`. Returns once the
// driver and every engine it left behind have ended.
DriverRun RunDriver(const std::string& path, const std::vector<std::string>& args,
                    const std::string& dir);
// The same, calling `driver_ended` once the driver has ended and before the
// rest is reaped: the place to end other children of the test, which would
// otherwise be waited for too.
DriverRun RunDriver(const std::string& path, const std::vector<std::string>& args,
                    const std::string& dir, const std::function<void()>& driver_ended);

// Starts the driver as RunDriver does: its pid, the read ends of its
// standard output and standard error, and its command for a failure report
// (the caller owns and closes the descriptors, reaps the driver and what it
// leaves, and notes the run with testsupport::NoteRun). Pid -1, with both
// descriptors -1 and a test failure added, when it cannot.
testsupport::StartedProgram SpawnDriver(const std::string& path,
                                        const std::vector<std::string>& args,
                                        const std::string& dir);

// A fresh directory ("botwire-driver-..." under $TMPDIR), removed with
// everything in it when the value goes; see testsupport::TempDir.
class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("botwire-driver") {}
};

// The whole content of the file at `path`; empty when there is none.
using testsupport::ReadFile;

// `out` with the live-task counts that timing decides replaced by "N": the
// count on every "After Game End:" line and every count on the lines after
// the first of them (earlier engines may or may not have ended by then).
std::string MaskLateCounts(const std::string& out);

// `out` without traffic-log lines that log an empty answer line: the blank
// line that ends a GTP answer is logged only when it arrives after the next
// command has started.
std::string DropEmptyReceives(const std::string& out);

// `text` with every byte but letters, digits and "._/-" percent-encoded
// (every blank written as "%20", every line feed as "%0A" and every "%" as
// "%25"), so that it stays one word of a -shell text.
std::string Percent(const std::string& text);

}  // namespace botwire::example::testing

#endif  // BOTWIRE_EXAMPLE_RUN_DRIVER_H_
