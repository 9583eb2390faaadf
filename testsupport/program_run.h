// Running a program under test: start it with its standard output and
// standard error on pipes, read both to their end, and wait for it. What
// happens to the processes it leaves behind is the caller's choice.
//
// Failures of the system calls are reported as test failures (ADD_FAILURE)
// and as the values each function names; none throws. Call from one thread
// at a time: StartProgram changes a process-wide setting.
#ifndef TESTSUPPORT_PROGRAM_RUN_H_
#define TESTSUPPORT_PROGRAM_RUN_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// A started program: its pid and the read ends of its standard output and
// standard error. The holder owns both descriptors and the duty to reap
// the program.
struct StartedProgram {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
  std::string command;  // argv[0] and the arguments, for failure reports
};

// Makes the calling process a child subreaper (so that whatever the
// program leaves behind is reparented to it and can be waited for), then
// starts the program at `path` with argv[0] `argv0` followed by `args`,
// standard input on /dev/null, standard output and error on fresh pipes,
// in working directory `dir`, with this process's environment. No other
// descriptor of this process reaches the program (the pipes are
// close-on-exec here). When it cannot start it, adds a test failure
// ("pipe: ERRNO" or "spawn PATH: CODE"), leaves nothing open and returns
// pid -1 with both descriptors -1.
StartedProgram StartProgram(const std::string& path, const std::string& argv0,
                            const std::vector<std::string>& args, const std::string& dir);

// What a program wrote and how it ended.
struct ProgramOutput {
  std::string out;  // standard output, all of it
  std::string err;  // standard error, all of it
  int status = -1;  // exit status; 128 + N when ended by signal N
};

// Reads both pipes of `program` to their end and closes them (DrainPipes),
// then waits for it (WaitForExit). An empty output with status -1 when
// `program` holds no program (pid -1).
//
// The run is also noted for the test that made it (NoteRun): should that
// test fail, the command, its exit status and the end of its standard
// error are printed after it, so that a sanitizer's report or a program's
// error text is in the log whatever the test asserted.
ProgramOutput Collect(const StartedProgram& program);

// Notes a program's run for the current test, as Collect does: when the
// test fails, the last few runs it noted are printed with their exit
// status and the last 16 KiB of their standard error. Any thread.
void NoteRun(const std::string& command, const ProgramOutput& output);

// Reads `out_fd` and `err_fd` until both reach end of stream, appending
// what each holds to *out and *err, and closes both. When poll fails
// (other than by EINTR), adds a test failure ("poll: ERRNO"), closes both
// and returns with what was read so far.
void DrainPipes(int out_fd, int err_fd, std::string* out, std::string* err);

// Waits for child `pid` to end (retrying on EINTR) and returns its exit
// status, 128 + N when signal N ended it, or -1 when it cannot be waited
// for.
int WaitForExit(pid_t pid);

}  // namespace testsupport

#endif  // TESTSUPPORT_PROGRAM_RUN_H_
