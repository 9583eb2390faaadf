// The engine process link: one engine child process whose standard input,
// output and error are pipes to this program.
//
// A CMDClient starts the engine, writes command lines to its standard
// input, and hands every line the engine writes on standard output or
// standard error to a callback target (LinkTarget). When the process
// ends, the link's exit watcher hands the target one line, "? " and the
// exit description, through StdOut. It knows nothing of GTP.
//
// Ownership and threads. A client is shared (std::shared_ptr) by its
// creator and the three tasks it runs: the standard-output reader, the
// standard-error reader (both started by Build) and the exit watcher
// (started at creation). It lives until the last of them lets go; tasks are
// never joined. The client keeps only a weak reference to its target, so a
// target that has been dropped receives nothing; the creator keeps the
// target alive for as long as it wants its lines. Build is for the
// creator's flow; PostCommand, Close, Kill and WaitExit may be called from
// any thread (a caller that ends an engine from another thread while a
// command is written does so): writes are serialised, and Close waits for
// a write under way before it closes the engine's input.
//
// Order of the lines. Each reader hands over its lines one at a time, in
// stream order, and reads on only after the call has returned. Across the
// two streams the link promises one order: when a standard-output line is
// handed over, every standard-error byte that was already in the pipe when
// that line was read has been read, and its complete lines have been handed
// to StdErr first. So the analysis an engine writes before its answer always
// reaches the target before the answer. The same holds for the exit line,
// for both streams: it comes after every line of either stream that was in
// its pipe when the process was reaped. No reader ever waits for bytes that
// have not been written yet. Lines written later (after the answer, or by a
// descendant after the engine has ended) get no such promise; nor does a
// standard error relayed through another process (`2> >(tee log)`), whose
// bytes reach the pipe only when that process passes them on.
//
// What the target must do for this: its StdErr must never wait for its
// StdOut (the standard-output reader waits for the standard-error reader
// before it calls StdOut), and StdOut must not wait for lines of standard
// error that come after it.
//
// The end of the engine. The exit watcher reaps the process and records
// its exit description at once; from then on PostCommand writes nothing and
// returns that description, so one engine fault reads the same whichever
// way a caller meets it (the exit line, or the next command).
//
// The end of standard output. When the standard-output reader meets the end
// of its stream (or a read error) while the process lives on, no answer can
// come any more: the reader calls the target's OutputEnded once, and ends.
// The stream ends once every process that holds its write end has closed
// it: a script that runs its engine without exec holds it too, so an
// engine that closes its own copy under such a script is not seen.
// An engine that is exiting closes its output too; that end is told by the
// exit line alone. So at the end of the stream the reader looks at the
// process: one that has begun to exit is waited for (at most
// kOutputEndGrace, in case its exit is stuck in the kernel) and gives no
// OutputEnded once reaped. A reader stopped by Close tells nothing. Like a
// line, OutputEnded comes after the standard-error lines that were in their
// pipe when it is told.
//
// Long lines. With ClientOptions::max_line, a line longer than that is cut:
// its first max_line bytes and a line feed are handed over as the line,
// LineCut follows, and the rest of the engine's line is read and dropped up
// to its line feed; a reader then holds at most max_line bytes of a line,
// however long the engine's line is. Without it a line is handed over whole
// (gathered in blocks, see chunked_text.h). An unfinished last line (no line
// feed before the end of its stream) is never handed over. The lines are
// split by a LineFramer (line_framer.h), as LoopClient's are.
//
// Writes. The engine's input is written without blocking the thread in the
// kernel: a write waits in poll() for room in the pipe, for its deadline
// (the bounded PostCommand) and for Close, whichever comes first. A line
// that a deadline cut part-way is finished ahead of the next line written,
// so the engine never reads two commands run together.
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
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "botwire/gtpcommand/client_options.h"
#include "botwire/gtpcommand/error.h"
#include "botwire/gtpcommand/link_target.h"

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
Error NewCMDClient(const std::string& name, const std::vector<std::string>& args,
                   const ClientOptions& options, std::shared_ptr<CMDClient>* client);

// Splits `command_line` into words at runs of Unicode white space (no
// quoting, no escapes) and starts the first word with the others as its
// arguments. A text without any word starts nothing and returns the error
// "exec: no command".
Error NewCMDClientString(std::string_view command_line,
                         std::shared_ptr<CMDClient>* client);
Error NewCMDClientString(std::string_view command_line, const ClientOptions& options,
                         std::shared_ptr<CMDClient>* client);

// The text of the error of a bounded PostCommand whose deadline passed.
inline constexpr std::string_view kWriteTimeout = "write: timeout";

// The one check PostCommand makes of a command's text: ok, or the error
// "command holds a line feed" (such a text would reach the engine as two
// commands). Pure; any thread. Exchanges call it before they show or arm
// a command, so that a refused text is never logged or waited for.
Error CheckCommand(std::string_view command);

class CMDClient : public std::enable_shared_from_this<CMDClient> {
 public:
  // How long PostCommand waits, after a write has failed with a broken
  // pipe, for the exit watcher to record the engine's end.
  static constexpr std::chrono::milliseconds kBrokenPipeGrace{1000};
  // How long the standard-output reader, at the end of its stream, waits for
  // an engine that has begun to exit to be reaped before it calls
  // OutputEnded all the same.
  static constexpr std::chrono::milliseconds kOutputEndGrace{1000};

  CMDClient(const CMDClient&) = delete;
  CMDClient& operator=(const CMDClient&) = delete;
  ~CMDClient();

  // Makes `target` the callback target and starts the two reader tasks
  // (standard error first). Call once, before any command whose answer is
  // awaited; later calls do nothing and return ok. The client holds
  // `target` weakly. After Close no reader is started. When no thread can be
  // started for a reader, returns
  //   build: no thread for the standard-error reader
  //   build: no thread for the standard-output reader
  // and that stream is not read (the other reader, if started, runs until
  // Close); the client is then only good for Close.
  //
  // The exit line goes to the target set at the moment it is delivered:
  // without one (Build not called yet, or the target dropped) the line is
  // dropped.
  Error Build(const std::shared_ptr<LinkTarget>& target);

  // Writes `command` and one line feed to the engine's standard input in
  // one write. Returns:
  //   "command holds a line feed"   (it would reach the engine as two
  //                                  commands; nothing is written)
  //   "write: file already closed"  after Close
  //   the exit description          once the engine has been reaped, e.g.
  //                                 "exit status 7", "signal: segmentation
  //                                 fault"; nothing is written
  //   the write's error, e.g. "write: broken pipe"; a broken pipe first
  //                                 waits (at most kBrokenPipeGrace, and not
  //                                 past the deadline of the bounded form)
  //                                 for the engine's end and returns its
  //                                 description when it comes
  //   "write: file already closed"  also when Close runs during the write
  // Never raises SIGPIPE. It waits while the engine does not read its input,
  // without a limit, until Close.
  Error PostCommand(std::string_view command);

  // The same, bounded: the write (and the wait for a write under way in
  // another thread) gives up once `until` has passed, returning
  //   "write: timeout"
  // When that happens part-way through the line, the rest is kept and
  // written ahead of the next line. *started (when not null) tells whether
  // any byte of this line has reached the engine's pipe or is kept to be
  // written: whether the engine may ever read this command.
  Error PostCommand(std::string_view command, std::chrono::steady_clock::time_point until,
                    bool* started);

  // As the bounded PostCommand, but while another thread's write is under
  // way it writes nothing and returns "write: busy" at once: for the last
  // word to an engine that is being ended, which must not wait behind a
  // write to an engine that does not read.
  Error PostCommandIfIdle(std::string_view command, std::chrono::steady_clock::time_point until);

  // Closes the engine's standard input and wakes both readers, which close
  // their ends and end at once (a read end whose reader never started is
  // closed here). A write under way in another thread is woken first and
  // fails; Close waits only for it to let go of the input. Does not wait
  // for or stop the engine. A second call does nothing. Later PostCommand
  // calls fail.
  void Close();

  // Sends `sig` to the engine (to its whole group with own_process_group)
  // only while the process is known not to be reaped, so never to a pid
  // that may have been reused. Returns false, sending nothing, once it has
  // been reaped (or when the signal cannot be sent). Any thread.
  bool Kill(int sig);

  // Blocks until the exit watcher has reaped the process or `timeout` has
  // passed. Returns true once reaped, with the exit description (the text
  // after "? " of the exit line) in *description when it is not null.
  // Any thread.
  bool WaitExit(std::chrono::milliseconds timeout, std::string* description);

  // The engine's process id (for tests and diagnostics).
  pid_t pid() const { return pid_; }

 private:
  friend Error NewCMDClient(const std::string&, const std::vector<std::string>&,
                            const ClientOptions&, std::shared_ptr<CMDClient>*);

  // One read end and how far its reader has got. A whole Stream is
  // guarded by mu_ (out_, err_); its reader, which holds a pointer to it,
  // takes mu_ for every field but fd.
  struct Stream {
    // Changed only while no reader owns it; its reader reads it once, as it
    // starts, and then owns it.
    int fd = -1;
    // Until a reader task owns the end, the client closes it (in Close or
    // in the destructor); once set, only the reader closes it.
    bool reader_owns = false;
    // No reader reads the end: not started, or ended (end of stream, a read
    // error, Close). Set, under mu_, before the reader closes the end, so
    // that nobody asks a closed or reused descriptor how much it holds.
    bool ended = true;
    // Bytes read from the pipe, and bytes whose complete lines have been
    // handed to the target (the unfinished last line counts as handed).
    // handed <= taken; both only grow.
    uint64_t taken = 0;
    uint64_t handed = 0;
  };

  CMDClient() = default;

  // The reader loops, each run by a task of its own: they deliver lines
  // until end of stream, a read error or Close, then close their read end.
  void ListenOut();
  void ListenErr();
  void Listen(Stream* stream, bool is_stdout);
  // The standard-output reader met the end of its stream: tells the target
  // unless the process is ending (see "The end of standard output").
  void TellOutputEnded();
  // PostCommand's work. `wait_for_lock`: wait (until `until`) for a write
  // under way, or give up at once.
  Error Post(std::string_view command, std::chrono::steady_clock::time_point until,
             bool wait_for_lock, bool* started);
  // Writes `bytes` to the input, waiting for room until `until` or Close;
  // *done counts the bytes written. Returns 0, an errno value, ETIMEDOUT
  // when `until` passed, or ECANCELED when Close came. Only by the writer
  // that claims the input (writing_).
  int WriteInput(std::string_view bytes, std::chrono::steady_clock::time_point until,
                 size_t* done);
  // The exit watcher: reaps the process, records its end and delivers the
  // exit line.
  void WatchExit();
  // Starts a reader task on `stream`; false when no thread could be
  // started.
  bool StartReader(Stream* stream, bool is_stdout) REQUIRES(mu_);
  // The byte count `stream` must have handed over before a line read now
  // may follow it: what it has taken plus what is waiting in its pipe.
  uint64_t MarkOf(const Stream& stream) const REQUIRES(mu_);
  // Whether `stream` has handed over `mark` bytes or no longer reads.
  bool Reached(const Stream& stream, uint64_t mark) const REQUIRES(mu_) {
    return stream.ended || stream.handed >= mark;
  }

  // The target, or null when it is not set yet or has been dropped.
  std::shared_ptr<LinkTarget> Target();

  pid_t pid_ = -1;               // set before any task starts, then constant
  bool own_group_ = false;       // likewise
  // Becomes readable for good when Close runs; the readers poll it beside
  // their pipe. Open for the client's whole life, so a reader never polls
  // a closed or reused number.
  int wake_fd_ = -1;

  // inPut. A write claims it (writing_) under in_mu_ and then writes
  // without the lock, so that a deadline can bound the wait for another
  // thread's write; Close waits for the claim to end before it closes the
  // descriptor, so it never closes it under a write. The readers never take
  // in_mu_. When both are held, in_mu_ is taken first. A write waits in
  // poll() beside wake_fd_, so Close (which wakes it first) never waits
  // long for it.
  botwire::Mutex in_mu_ ACQUIRED_BEFORE(mu_);
  botwire::CondVar in_cv_;  // signalled when writing_ is cleared
  bool writing_ GUARDED_BY(in_mu_) = false;
  // Non-blocking. Changed under in_mu_ while no write claims it; read by
  // the claiming writer without the lock.
  int in_fd_ = -1;
  // The rest of a line whose write a deadline cut short: written before
  // the next line. Touched only by the claiming writer.
  std::string unsent_;
  size_t max_line_ = 0;  // set before any task starts, then constant

  botwire::Mutex mu_;
  // Signalled whenever a stream's handed count or ended flag changes, when
  // the process is reaped and on Close.
  botwire::CondVar progress_cv_;
  Stream out_ GUARDED_BY(mu_);  // outPut
  Stream err_ GUARDED_BY(mu_);  // errPut
  std::weak_ptr<LinkTarget> command_ GUARDED_BY(mu_);
  bool built_ GUARDED_BY(mu_) = false;
  bool closed_ GUARDED_BY(mu_) = false;
  // Set once the process has been reaped; exit_text_ then holds its exit
  // description and never changes again.
  bool reaped_ GUARDED_BY(mu_) = false;
  std::string exit_text_ GUARDED_BY(mu_);
};

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_CMDCLIENT_H_
