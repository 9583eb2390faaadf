// GTPSession talks GTP 2 to one engine over one CMDClient: numbered
// commands, answers matched by their number, answers of several lines, a
// deadline per command, and an orderly end of the engine.
//
// Commands. Send writes "ID command" with the next number (1, 2, 3, ...)
// and waits for the answer carrying that number. An answer begins with a
// line "=ID text" (success) or "?ID text" (failure), may go on over further
// lines, and ends at the first empty line (a carriage return before a line
// feed is not part of a line). GTP asks the engine to echo the number; an
// answer without one ("= text") is taken as the answer of the command
// waiting now, unless a command before it timed out and its answer has not
// come yet: answers come in order, so a bare answer is then the late answer
// of the oldest such command, and is dropped. (So with an engine that sends
// no numbers and never answers a timed-out command, the next command's
// answer is the one dropped, and that command times out too.)
//
// What cannot be read. Outside an answer, a line whose first byte is not
// "=" or "?" is no answer at all (a banner, a log line) and is passed over,
// and so is a whole answer that carries another number. A line that begins
// with "=" or "?" but whose id cannot be read (the mark followed by neither
// digits, a blank nor the end of the line: "=Q16", "??"; digits followed by
// anything but a blank or the end: "=5x"; an id beyond 64 bits) ends the
// command waiting now with kBadAnswer, whose Text is
//   unreadable answer "=Q16"
// (the line's first 64 bytes, quotes, backslashes and bytes outside
// printable ASCII escaped as \" \\ \xNN, "..." after a longer line); the
// lines after it up to the next empty line are dropped with it. Inside an
// answer a mark is just text. An answer cut short by the engine's end,
// before its empty line, is no answer: the command ends with kEngineEnded.
//
// Deadlines. Every path of a command is bounded by its deadline: the write
// (an engine that does not read its input cannot hold the caller longer)
// and the wait for the answer, both counted from the moment the command is
// armed. A command that is not answered in time returns kTimeout; the
// session stays usable. Its answer, if it ever comes, is dropped when it
// arrives and is never taken for another command's. A command whose write
// the deadline cut part-way is finished by the link ahead of the next
// command (the engine never reads two commands run together), so its answer
// may come late too, and is dropped the same way; a command of which no
// byte was written is owed nothing. Waiting blocks on a condition variable
// or in poll(); nothing polls in a loop.
//
// The end of standard output. An engine that closes its standard output and
// lives on can answer nothing any more: the command waiting then, and every
// later one (without being written), ends at once with kOutputEnded, Text
// "standard output ended". An engine that ends closes its output too; that
// is told as kEngineEnded with its exit description (see cmdclient.h).
//
// Standard error. The lines the engine writes on standard error while a
// command waits for its answer are kept with that answer (Reply::ErrOut);
// the link delivers the lines written before an answer line ahead of it.
// Lines that arrive while no command waits are not kept with any reply.
// Whatever the command, StderrTail holds the engine's last 10 lines.
//
// Memory. With err_keep_bytes a reply keeps at most that many bytes of
// standard error, whole lines only, and then the note
//   [standard error cut at N bytes]
// once; with max_line no line of either stream is held longer than that,
// in the link or here (a cut line is noted to `traffic` on its stream as
// "[line cut at N bytes]", after the cut line). StderrTail keeps 10 lines,
// each cut at max_line, or at 4096 bytes without it. With both limits set,
// a flood of standard error of any size, or a line of any length without a
// line feed, runs in constant memory. (The lines of one answer are joined
// in Reply::Text without a limit on their count.)
//
// The end. End (also run by the destructor) ends the engine in order:
// "ID quit" while it lives, then its standard input is closed; after
// quit_grace (counted from the start of End) SIGTERM goes to its process
// group, after term_grace SIGKILL; then End waits until the process has
// been reaped. The "quit" is written only when no other thread is writing
// (an engine that holds another thread's write is not reading), and its
// write ends with the quit grace; closing the input then wakes any write
// under way in another thread, which returns. So End never waits behind a
// write, whatever the engine does: it returns within the two graces and
// the reaping. Signals go only through CMDClient::Kill, which sends nothing
// once the process has been reaped, so a reused process id is never
// signalled. With the default options the engine leads a process group of
// its own: an engine script that does not exec its engine still ends with
// it, and a Ctrl-C typed at the terminal reaches this program, not its
// engines; and whatever the engine leaves running in its group is killed
// by the link when the engine process ends.
//
// Processes beyond reach. A process that has left the group (one that ran
// setsid, a daemon that forked twice) is beyond the session's reach: it
// outlives the engine, and once its parent has ended it becomes a child of
// init, or of the nearest child subreaper. A program that must end those
// too marks each engine through client.extra_environment (descendants
// inherit the entry), makes itself a child subreaper (prctl
// PR_SET_CHILD_SUBREAPER), and ends and reaps the marked orphans itself,
// each by its own pid: never with a wait for any child, which would take
// the exit status the link's watcher waits for, and never a pid of an
// engine whose session has not ended. The match program does so
// (botwire/match/orphans.h).
//
// Threads. Send is for one flow at a time, one command
// at a time. End, Ended and StderrTail may be called from any thread; a
// Send waiting in another thread (for its answer or in its write), or begun
// while End runs, then returns kEngineEnded once the engine has been
// reaped. The link's tasks call StdOut, StdErr, LineCut and OutputEnded;
// one lock guards the session's state, and it is never held across a write
// or a call of `traffic`.
//
// Ownership. Made by NewGTPSession as a shared object that owns its client
// and ends its engine; the client holds the session only weakly.
#ifndef BOTWIRE_GTPSESSION_H_
#define BOTWIRE_GTPSESSION_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "botwire/gtpcommand/cmdclient.h"
#include "botwire/gtpcommand/error.h"
#include "botwire/gtpcommand/link_target.h"
#include "botwire/gtpcommand/result.h"

namespace botwire {

class AnswerReader;

struct SessionOptions {
  // How the engine is started; its max_line is set from max_line below.
  gtpcommand::ClientOptions client{
      .own_process_group = true, .working_directory = {}, .max_line = 0};
  std::chrono::milliseconds quit_grace{2000};  // after "quit", before SIGTERM
  std::chrono::milliseconds term_grace{2000};  // after SIGTERM, before SIGKILL
  // Called for each line the session writes to the engine (stream '>', without
  // its line feed), each line the engine writes on standard output ('<') and on
  // standard error ('!'), from whichever thread saw it (the caller's flow or a
  // reader task of the link), in the order that thread saw them. It must not
  // block, must not throw, and must not call back into the session.
  // (Engine lines come without their line feed too; a carriage return
  // stays. The link's exit line is not an engine line and is not passed.
  // A line sent is passed before its write, "quit" from End after it.)
  // A reader task of the link may still pass the last lines it read after
  // End has returned, for as long as the session lives: whatever the
  // callback uses must live as long as the session, not just until End.
  std::function<void(char stream, std::string_view line)> traffic = nullptr;
  // Keep at most this many bytes of standard error per command in
  // Reply::ErrOut (later lines dropped, a note appended once); 0: no limit.
  size_t err_keep_bytes = 0;
  // A line of either stream longer than this is cut there (the rest of the
  // line dropped, the cut noted to `traffic`); 0: no limit.
  size_t max_line = 0;
};

enum class ReplyStatus {
  kOk,
  kFailure,
  kTimeout,
  kEngineEnded,
  kWriteFailed,
  // The engine closed its standard output, before or during the wait; Text
  // "standard output ended".
  kOutputEnded,
  // An answer line the session cannot read; Text names it (see the top of
  // this file).
  kBadAnswer,
};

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
  // kOutputEnded, kBadAnswer: see ReplyStatus.
  std::string Text;
  // The standard-error lines, each with its line feed, that arrived while
  // it was pending (at most err_keep_bytes of them, see the top).
  std::string ErrOut;
  // From the write to the end of the answer (for kTimeout: the time
  // waited; for failures before the write: zero).
  std::chrono::nanoseconds Elapsed{0};
};

// A deadline as Reply::Text says it: "250ms" under a second, otherwise
// seconds with the needed decimals ("1s", "1.5s", "30s", "90.25s").
std::string FormatDuration(std::chrono::milliseconds d);

class GTPSession : public gtpcommand::LinkTarget {
 public:
  GTPSession(const GTPSession&) = delete;
  GTPSession& operator=(const GTPSession&) = delete;
  // Ends the engine as End does.
  ~GTPSession() override;

  // Sends "ID command" with the next id and waits for the answer carrying
  // that id; the write and the wait together take at most `deadline`
  // (zero, or more than the clock can hold: no limit; negative: it has
  // passed already). Once the engine has ended, nothing is written and the
  // reply is kEngineEnded with the exit description; once its output has
  // ended, nothing is written and the reply is kOutputEnded. A write that
  // fails because the engine ended gives kEngineEnded, a write the deadline
  // ends kTimeout, any other failed write kWriteFailed. Caller's flow only.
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

  // The last 10 lines (at most) the engine wrote on standard error, whether or
  // not a command was pending, each with its line feed. Any thread.
  std::string StderrTail();

  // The link's callbacks; see the top of this file.
  void StdErr(std::string_view line) override;
  void StdOut(std::string_view line) override;
  void LineCut(bool is_stdout) override;
  void OutputEnded() override;
  // The last successful answer to a command "version" read as a decimal
  // number; 0 before one, or when it is not a number. The session sends no
  // command of its own for it.
  double Version();

 private:
  friend botwire::Error NewGTPSession(std::string_view, const SessionOptions&,
                                         std::shared_ptr<GTPSession>*);

  GTPSession(std::shared_ptr<gtpcommand::CMDClient> client, const SessionOptions& options);

  // Arms the next command with its deadline (as Send takes it) and writes
  // it. On failure fills *reply (status, text) and returns false. Not under
  // mu_.
  bool startCommand(std::string_view command, std::chrono::milliseconds deadline, Reply* reply);
  // Waits for the armed command until its deadline.
  Reply waitReply();
  // Hands `line` to options_.traffic, when set. Not under mu_.
  void noteTraffic(char stream, std::string_view line);
  // Waits, without a limit, until the process has been reaped; for when End
  // has begun, which sees to it. Returns the exit description.
  std::string waitReaped();

  const std::shared_ptr<gtpcommand::CMDClient> client_;
  const SessionOptions options_;

  std::mutex mu_;
  std::condition_variable done_cv_;  // a pending command completed
  // The answers, the pending command and its reply, the tail of standard
  // error (answer_reader.h).
  const std::unique_ptr<AnswerReader> answers_;  // guarded by mu_
  // The pending command's deadline as given, and the moment it passes
  // (time_point::max(): no limit).
  std::chrono::milliseconds deadline_{0};        // guarded by mu_
  std::chrono::steady_clock::time_point until_;  // guarded by mu_
  bool exit_seen_ = false;               // guarded by mu_
  bool ending_ = false;                  // guarded by mu_: End has begun
  std::string exit_description_;         // guarded by mu_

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
botwire::Error NewGTPSession(std::string_view command_line, const SessionOptions& options,
                                std::shared_ptr<GTPSession>* session);

}  // namespace botwire

#endif  // BOTWIRE_GTPSESSION_H_
