// Test support: runs the real match program and collects what it says, and
// checks that it leaves no process behind.
//
// The calling process becomes a child subreaper, so any engine that
// outlived the match program would be reparented to it: Finish reports the
// processes still alive among its children once the program has ended (and
// kills and reaps them, so that no test leaves one running). Call from one
// thread at a time.
#ifndef BOTWIRE_MATCH_RUN_MATCH_H_
#define BOTWIRE_MATCH_RUN_MATCH_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace botwire::match::testing {

struct ProgramRun {
  std::string out;  // standard output, all of it
  std::string err;  // standard error, all of it
  int status = -1;  // exit status; 128 + N when ended by signal N
  // Processes that were still alive, as children of this process, after
  // the program had ended: engines it left behind.
  std::vector<pid_t> leftovers;
};

// A started program: its pid and the read ends of its standard output and
// error (owned here until Finish).
struct Started {
  pid_t pid = -1;
  int out_fd = -1, err_fd = -1;
};

// Starts the program at `path` with argv[0] "botwire-match" and `args`,
// standard input on /dev/null, in working directory `dir`. pid -1 (and a
// test failure) when it cannot.
Started Start(const std::string& path, const std::vector<std::string>& args,
              const std::string& dir);

// Reads both streams to their end, waits for the program and looks for
// leftovers.
ProgramRun Finish(Started started);

// Start and Finish.
ProgramRun Run(const std::string& path, const std::vector<std::string>& args,
               const std::string& dir);

// Whether process `pid` is alive (not gone, not a zombie).
bool Alive(pid_t pid);

// A fresh directory, removed with everything in it when the value goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text, bool executable = false);

// `text` percent-encoded for one word of the test engine's command line.
std::string Percent(const std::string& text);

}  // namespace botwire::match::testing

#endif  // BOTWIRE_MATCH_RUN_MATCH_H_
