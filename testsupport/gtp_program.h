// A GTP program on pipes, for tests that compare with a real engine (GNU Go):
// commands go to its standard input in batches, answers are read from its
// standard output. Its standard error goes to an anonymous file in memory
// (memfd), which nothing has to drain while the program runs.
//
// A GtpProgram owns the process, both pipe ends and that file; the
// destructor closes its input, ends it (SIGKILL, so a program that hangs
// cannot hold the test), reaps it and notes the run for the current test
// (NoteRun, testsupport/program_run.h): a failed test prints the command,
// its exit status (137 when the destructor ended it) and the end of its
// standard error. One thread at a time may use a program; programs on
// other threads are independent. Nothing throws.
#ifndef TESTSUPPORT_GTP_PROGRAM_H_
#define TESTSUPPORT_GTP_PROGRAM_H_

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// One GTP answer: whether it began with "=" (success) or "?", and its text
// after the marker and the id, lines joined with "\n", without the empty line
// that ends it and without leading or trailing blanks.
struct GtpAnswer {
  bool ok = false;
  std::string text;
};

class GtpProgram {
 public:
  // Starts the program at `path` with `args`. Null, with *error set
  // ("pipe: ERRNO", "memfd_create: ERRNO", "spawn PATH: CODE"), when it
  // cannot start. The first
  // call ignores SIGPIPE in this process, so that a program that has ended
  // makes Send fail instead of killing the test.
  static std::unique_ptr<GtpProgram> Start(const std::string& path,
                                           const std::vector<std::string>& args,
                                           std::string* error);
  ~GtpProgram();
  GtpProgram(const GtpProgram&) = delete;
  GtpProgram& operator=(const GtpProgram&) = delete;

  // Writes every command (one line each, without its line feed) and reads
  // one answer per command, in order, writing and reading at once so that a
  // batch of any size never fills both pipes. False, with *error set
  // ("the program's output ended", "poll: ERRNO", ...), when the program
  // ends or a call fails before every answer has come; the answers read so
  // far are in *answers.
  bool Send(const std::vector<std::string>& commands, std::vector<GtpAnswer>* answers,
            std::string* error);

  // Send for one command. On failure the answer is not ok and its text is
  // the error.
  GtpAnswer Ask(const std::string& command);

 private:
  GtpProgram(pid_t pid, int in_fd, int out_fd, int err_fd, std::string command)
      : pid_(pid), in_fd_(in_fd), out_fd_(out_fd), err_fd_(err_fd), command_(std::move(command)) {}

  pid_t pid_;
  int in_fd_;        // the program's standard input (write end); -1 once closed
  int out_fd_;       // its standard output (read end)
  int err_fd_;       // the file of its standard error
  std::string command_;  // the path and the arguments, for the run's note
  std::string buf_;  // output read but not yet part of an answer
};

// The path of the program `name` in $PATH or /usr/games (where Debian puts
// GNU Go), or "" when there is none.
std::string FindProgram(const std::string& name);

// The vertices of an answer that lists them (spaces or line feeds between),
// sorted and joined by single spaces: a set of points in one order,
// whatever order and lines the engine gave them in ("D4 C3" and "C3\nD4"
// both give "C3 D4").
std::string SortedVertices(const std::string& list);

}  // namespace testsupport

#endif  // TESTSUPPORT_GTP_PROGRAM_H_
