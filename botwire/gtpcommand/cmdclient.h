// The engine process link: one engine child process whose standard input,
// output and error are pipes to this program.
//
// A CMDClient starts the engine, writes command lines to its standard
// input, and hands every line the engine writes on standard output or
// standard error to a callback target (CommandInterface). When the process
// ends, the link's exit watcher hands the target one line, "? " and the
// exit description, through StdOut. It knows nothing of GTP.
//
// Ownership and threads. A client is shared (std::shared_ptr) by its
// creator and the three tasks it runs: the standard-output reader, the
// standard-error reader (both started by Build) and the exit watcher
// (started at creation). It lives until the last of them lets go; tasks are
// never joined. The client keeps only a weak reference to its target, so a
// target that has been dropped receives nothing; the creator keeps the
// target alive for as long as it wants its lines. Build, PostCommand and
// Close are for the creator's flow only.
//
// Descriptors. Every descriptor is close-on-exec and the child keeps only
// its three pipe ends. Each read end is closed exactly once: by its reader
// when the reader ends (end of stream, a read error, or woken by Close), or
// by Close when Build never started that reader.
#ifndef BOTWIRE_GTPCOMMAND_CMDCLIENT_H_
#define BOTWIRE_GTPCOMMAND_CMDCLIENT_H_

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/gtpcommand/command_interface.h"
#include "botwire/gtpcommand/error.h"

namespace botwire::gtpcommand {

class CMDClient;

// Starts program `name` with arguments `args` (not including the program
// name itself). A name without "/" is looked up on PATH; any other name is
// a path. On success stores the client in *client and returns ok; on
// failure stores nothing and returns the error, for instance
//   fork/exec ./missing.sh: no such file or directory
//   exec: "missing": executable file not found in $PATH
Error NewCMDClient(const std::string& name, const std::vector<std::string>& args,
                   std::shared_ptr<CMDClient>* client);

// Splits `command_line` into words at runs of Unicode white space (no
// quoting, no escapes) and starts the first word with the others as its
// arguments. A text without any word starts nothing and returns an error.
Error NewCMDClientString(std::string_view command_line,
                         std::shared_ptr<CMDClient>* client);

class CMDClient : public std::enable_shared_from_this<CMDClient> {
 public:
  CMDClient(const CMDClient&) = delete;
  CMDClient& operator=(const CMDClient&) = delete;
  ~CMDClient();

  // Makes `target` the callback target and starts the two reader tasks.
  // Call once, before any command whose answer is awaited. The client holds
  // `target` weakly.
  void Build(const std::shared_ptr<CommandInterface>& target);

  // Writes `command` and one line feed to the engine's standard input in
  // one write. Returns the write's error (never raises SIGPIPE). A command
  // that holds a line feed would reach the engine as two commands: it is
  // refused, nothing is written, and an error says why.
  Error PostCommand(std::string_view command);

  // Closes the engine's standard input and wakes both readers, which close
  // their ends and end at once. Does not wait for or stop the engine. A
  // second call does nothing.
  void Close();

  // The engine's process id (for tests and diagnostics).
  pid_t pid() const { return pid_; }

 private:
  friend Error NewCMDClient(const std::string&, const std::vector<std::string>&,
                            std::shared_ptr<CMDClient>*);
  struct Stream;  // one read end with its wake-up descriptor

  CMDClient();

  // The reader loops, each run by a task of its own.
  void ListenOut();
  void ListenErr();
  void Listen(Stream* stream, bool is_stdout);
  void WatchExit();

  std::shared_ptr<CommandInterface> Target();

  pid_t pid_ = -1;
  int in_fd_ = -1;                   // inPut: guarded by mu_
  std::unique_ptr<Stream> out_;      // outPut
  std::unique_ptr<Stream> err_;      // errPut
  std::mutex mu_;
  std::weak_ptr<CommandInterface> command_;  // guarded by mu_
  bool built_ = false;                       // guarded by mu_
  bool closed_ = false;                      // guarded by mu_
};

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_CMDCLIENT_H_
