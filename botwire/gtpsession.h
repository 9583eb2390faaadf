// GTPSession talks GTP 2 to one engine over one CMDClient: numbered
// commands, answers matched by their number, answers of several lines, a
// deadline per command, and an orderly end of the engine.
//
// Commands. Send writes "ID command" with the next number (1, 2, 3, ...)
// and waits for the answer carrying that number. An answer begins with a
// line "=ID text" (success) or "?ID text" (failure), may go on over further
// lines, and ends at the first empty line (a carriage return before a line
// feed is not part of a line). Lines outside an answer are ignored, and so
// is a whole answer that carries another number. GTP asks the engine to
// echo the number; an answer without one ("= text") is taken as the answer
// of the command waiting now, unless a command before it timed out and its
// answer has not come yet: answers come in order, so a bare answer is then
// the late answer of the oldest such command, and is dropped. (So with an
// engine that sends no numbers and never answers a timed-out command, the
// next command's answer is the one dropped, and that command times out
// too.) An answer cut short by the engine's end, before its empty line, is
// no answer: the command ends with kEngineEnded.
//
// Deadlines and late answers. A command that is not answered within its
// deadline returns kTimeout; the session stays usable. Its answer, if it
// ever comes, is dropped when it arrives and is never taken for another
// command's. Waiting blocks on a condition variable; nothing polls.
//
// Standard error. The lines the engine writes on standard error while a
// command waits for its answer are kept with that answer (Reply::ErrOut);
// the link delivers the lines written before an answer line ahead of it.
// Lines that arrive while no command waits are dropped.
//
// The end. End (also run by the destructor) ends the engine in order:
// "ID quit" while it lives, then its standard input is closed; after
// quit_grace SIGTERM goes to its process group, after term_grace SIGKILL;
// then End waits until the process has been reaped. The "quit" is written
// like any command, so it blocks only while an engine that reads nothing
// has its input pipe full. Signals go only through CMDClient::Kill, which
// sends nothing once the process has been reaped, so a reused process id
// is never signalled. With the default
// options the engine leads a process group of its own: an engine script
// that does not exec its engine still ends with it, and a Ctrl-C typed at
// the terminal reaches this program, not its engines; and whatever the
// engine leaves running in its group is killed by the link when the engine
// process ends. Only a process that has left the group is beyond reach.
//
// Threads. Send, Start and Result are for one flow at a time, one command
// at a time. End and Ended may be called from any thread; a Send waiting in
// another thread, or begun while End runs, then returns kEngineEnded once
// the engine has been reaped. The link's tasks call StdOut and StdErr; one
// lock guards the session's state.
//
// Ownership. Made by NewGTPSession as a shared object that owns its client
// and ends its engine; the client holds the session only weakly.
#ifndef BOTWIRE_GTPSESSION_H_
#define BOTWIRE_GTPSESSION_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "botwire/gtpcommand/cmdclient.h"
#include "botwire/gtpcommand/command_interface.h"
#include "botwire/gtpcommand/error.h"
#include "botwire/gtpcommand/result.h"

namespace botwire {

struct SessionOptions {
  gtpcommand::ClientOptions client{.own_process_group = true, .working_directory = {}};
  std::chrono::milliseconds quit_grace{2000};  // after "quit", before SIGTERM
  std::chrono::milliseconds term_grace{2000};  // after SIGTERM, before SIGKILL
};

enum class ReplyStatus { kOk, kFailure, kTimeout, kEngineEnded, kWriteFailed };

// The outcome of one command. A plain value.
struct Reply {
  ReplyStatus Status = ReplyStatus::kOk;
  std::string Command;  // the command as given, without its id
  // kOk: the answer body: the first line after "=ID" and the blanks after
  // it, then each further line, joined by "\n", without the final empty
  // line. kFailure: the engine's message after "?ID ", the same way.
  // kEngineEnded: the exit description ("exit status 1", "signal: killed").
  // kTimeout: "timeout after D", D as FormatDuration writes the deadline.
  // kWriteFailed: the write's error text ("command holds a line feed").
  std::string Text;
  // The standard-error lines, each with its line feed, that arrived while
  // it was pending.
  std::string ErrOut;
  // From the write to the end of the answer (for kTimeout: the time
  // waited; for failures before the write: zero).
  std::chrono::nanoseconds Elapsed{0};
};

// A deadline as Reply::Text says it: "250ms" under a second, otherwise
// seconds with the needed decimals ("1s", "1.5s", "30s", "90.25s").
std::string FormatDuration(std::chrono::milliseconds d);

class GTPSession : public gtpcommand::CommandInterface {
 public:
  GTPSession(const GTPSession&) = delete;
  GTPSession& operator=(const GTPSession&) = delete;
  // Ends the engine as End does.
  ~GTPSession() override;

  // Sends "ID command" with the next id and waits for the answer carrying
  // that id, at most `deadline` (zero, or more than the clock can hold: no
  // limit; negative: it has passed already). Once the engine has ended,
  // nothing is written and the reply is kEngineEnded with the exit
  // description; a write that fails because the engine ended gives the
  // same, any other failed write kWriteFailed. Caller's flow only.
  Reply Send(std::string_view command, std::chrono::milliseconds deadline = {});

  // Orderly end as described above; the process is always reaped when it
  // returns. Idempotent: later calls (from any thread) wait for the first
  // to finish and return the same text. Returns the exit description.
  std::string End();

  // Whether the engine process has ended (its exit line has arrived or it
  // has been reaped). Any thread.
  bool Ended();

  // The engine's process id (for tests and diagnostics).
  pid_t pid() const;

  // gtpcommand::CommandInterface.
  //
  // Start sends the command as Send does and returns at once: ok, the exit
  // description, or the write's error. Result waits, without a time limit,
  // for the answer of the command Start began and fills *out (Command, the
  // kOk text as Result, ErrOut); a kFailure or kEngineEnded reply is an
  // error with its Text and an empty Result. Result with no command started
  // returns the error "no command pending". Caller's flow only.
  gtpcommand::Error Result(std::string_view command, gtpcommand::Result* out) override;
  gtpcommand::Error Start(std::string_view command) override;
  // The link's callbacks; see the top of this file.
  void StdErr(std::string_view line) override;
  void StdOut(std::string_view line) override;
  // The last successful answer to a command "version" read as a decimal
  // number; 0 before one, or when it is not a number. The session sends no
  // command of its own for it.
  double Version() override;

 private:
  friend gtpcommand::Error NewGTPSession(std::string_view, const SessionOptions&,
                                         std::shared_ptr<GTPSession>*);

  // Where the answer being read belongs.
  enum class Reading { kOutside, kOwned, kDropped };

  GTPSession(std::shared_ptr<gtpcommand::CMDClient> client, const SessionOptions& options);

  // Arms the next command and writes it. On failure fills *reply (status,
  // text) and returns false. Not under mu_.
  bool startCommand(std::string_view command, Reply* reply);
  // Waits for the armed command; zero `deadline`: no limit.
  Reply waitReply(std::chrono::milliseconds deadline);
  // A line of the engine's standard output, line feed removed. Requires mu_;
  // returns whether the pending command is now complete.
  bool takeLine(std::string_view line);
  // Completes the pending command. Requires mu_.
  void complete(ReplyStatus status, std::string text);
  // Waits, without a limit, until the process has been reaped; for when End
  // has begun, which sees to it. Returns the exit description.
  std::string waitReaped();

  const std::shared_ptr<gtpcommand::CMDClient> client_;
  const SessionOptions options_;

  std::mutex mu_;
  std::condition_variable done_cv_;  // a pending command completed
  int64_t next_id_ = 1;              // guarded by mu_
  // The command waiting for its answer: pending_id_ is 0 when none.
  int64_t pending_id_ = 0;     // guarded by mu_
  bool pending_done_ = false;  // guarded by mu_
  // The reply being made; while its answer is read, Status and Text hold
  // the mark and the body so far.
  Reply pending_;                                  // guarded by mu_
  std::chrono::steady_clock::time_point written_;  // guarded by mu_
  // Timed-out commands whose answers have not begun yet, oldest first.
  std::deque<int64_t> owed_;  // guarded by mu_
  Reading reading_ = Reading::kOutside;  // guarded by mu_
  bool exit_seen_ = false;               // guarded by mu_
  bool ending_ = false;                  // guarded by mu_: End has begun
  std::string exit_description_;         // guarded by mu_
  std::string version_;                  // guarded by mu_

  std::mutex end_mu_;     // serialises End
  bool end_done_ = false;  // guarded by end_mu_
  std::string end_text_;   // guarded by end_mu_
};

// Starts the engine from `command_line` (split at white space like -shell)
// with options.client and makes the session its callback target. Sends
// nothing. On success stores the session in *session; on failure stores
// nothing and returns the error of NewCMDClientString or of Build, e.g.
//   fork/exec ./missing.sh: no such file or directory
//   exec: no command
//   build: no thread for the standard-output reader
// (an engine that started is ended first).
gtpcommand::Error NewGTPSession(std::string_view command_line, const SessionOptions& options,
                                std::shared_ptr<GTPSession>* session);

}  // namespace botwire

#endif  // BOTWIRE_GTPSESSION_H_
