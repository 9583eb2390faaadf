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
// its three pipe ends (descriptors 0 to 2 must be open when a client is
// made, see ReserveStandardDescriptors in fdio.h; a pipe end that would
// take one of them is moved above them). Each read end is closed exactly
// once: by its reader when the reader ends (end of stream, a read error, or
// woken by Close), or by Close (or the destructor) when Build never started
// that reader.
#ifndef BOTWIRE_GTPCOMMAND_CMDCLIENT_H_
#define BOTWIRE_GTPCOMMAND_CMDCLIENT_H_

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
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
// name itself), and the exit watcher. The first call sets SIGPIPE to be
// ignored in this program for good, so that a write to an engine that is
// gone returns EPIPE instead of ending the program; the engine itself
// starts with default signal dispositions and an empty signal mask. A name
// without "/" is looked up on PATH; any other name is a path. On success
// stores the client in *client and returns ok; on failure stores nothing
// and returns the error, for instance
//   fork/exec ./missing.sh: no such file or directory
//   exec: "missing": executable file not found in $PATH
Error NewCMDClient(const std::string& name, const std::vector<std::string>& args,
                   std::shared_ptr<CMDClient>* client);

// Splits `command_line` into words at runs of Unicode white space (no
// quoting, no escapes) and starts the first word with the others as its
// arguments. A text without any word starts nothing and returns the error
// "exec: no command".
Error NewCMDClientString(std::string_view command_line,
                         std::shared_ptr<CMDClient>* client);

class CMDClient : public std::enable_shared_from_this<CMDClient> {
 public:
  // How long the exit watcher waits, once the process has ended, for the
  // output reader to deliver what the engine wrote before it ended.
  static constexpr std::chrono::milliseconds kExitLineGrace{1000};

  CMDClient(const CMDClient&) = delete;
  CMDClient& operator=(const CMDClient&) = delete;
  ~CMDClient();

  // Makes `target` the callback target and starts the two reader tasks.
  // Call once, before any command whose answer is awaited; later calls do
  // nothing. The client holds `target` weakly. After Close no reader is
  // started. If no thread can be started for a reader, that stream is not
  // read (and is closed by Close).
  //
  // The exit line comes after the lines the engine wrote on standard
  // output before it ended: once the process has ended, the watcher waits
  // for the output reader to reach the end of the stream, at most
  // kExitLineGrace (a descendant of the engine may keep the stream open).
  // It then delivers the line to the target set at that moment: without
  // one (Build not called yet, or the target dropped) the line is dropped.
  void Build(const std::shared_ptr<CommandInterface>& target);

  // Writes `command` and one line feed to the engine's standard input in
  // one write. Returns the write's error, e.g. "write: broken pipe" (never
  // raises SIGPIPE), or "write: file already closed" after Close. It may
  // block while the engine does not read its input. A command that holds a
  // line feed would reach the engine as two commands: it is refused,
  // nothing is written, and the error is "command holds a line feed".
  Error PostCommand(std::string_view command);

  // Closes the engine's standard input and wakes both readers, which close
  // their ends and end at once (a read end whose reader never started is
  // closed here). Does not wait for or stop the engine. A second call does
  // nothing. Later PostCommand calls fail.
  void Close();

  // The engine's process id (for tests and diagnostics).
  pid_t pid() const { return pid_; }

 private:
  friend Error NewCMDClient(const std::string&, const std::vector<std::string>&,
                            std::shared_ptr<CMDClient>*);

  // One read end. Until a reader task owns it, the client closes it (in
  // Close or in the destructor); once `reader_owns` is set, only the reader
  // closes it, when it ends.
  struct Stream {
    int fd = -1;
    bool reader_owns = false;  // guarded by mu_
  };

  CMDClient() = default;

  // The reader loops, each run by a task of its own: they deliver lines
  // until end of stream, a read error or Close, then close their read end.
  void ListenOut();
  void ListenErr();
  void Listen(int fd, bool is_stdout);
  // The exit watcher: reaps the process and delivers the exit line.
  void WatchExit();
  // Starts a reader task on `stream` unless it cannot run. Requires mu_.
  void StartReader(Stream* stream, bool is_stdout);

  // The target, or null when it is not set yet or has been dropped.
  std::shared_ptr<CommandInterface> Target();

  pid_t pid_ = -1;  // set before any task starts, then constant
  // Becomes readable for good when Close runs; the readers poll it beside
  // their pipe. Open for the client's whole life, so a reader never polls
  // a closed or reused number.
  int wake_fd_ = -1;

  // inPut. Its own lock, held across a write, so that Close can never close
  // the descriptor under a write; the readers never take it.
  std::mutex in_mu_;
  int in_fd_ = -1;  // guarded by in_mu_

  std::mutex mu_;
  // Signalled when the standard-output reader ends (out_done_ set).
  std::condition_variable out_done_cv_;
  bool out_done_ = false;  // guarded by mu_
  Stream out_;  // outPut
  Stream err_;  // errPut
  std::weak_ptr<CommandInterface> command_;  // guarded by mu_
  bool built_ = false;                       // guarded by mu_
  bool closed_ = false;                      // guarded by mu_
};

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_CMDCLIENT_H_
