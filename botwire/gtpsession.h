// GTPSession talks GTP 2 to one engine: numbered commands, answers matched
// by their number, answers of several lines, a deadline per command, and an
// orderly end of the engine. It is the blocking face of LoopSession
// (loop_session.h): each session is a LoopSession on an event loop thread
// that the GTPSessions of this program share, and each of its calls posts
// its work to that loop and waits for the loop session's reply (see
// Threads). So the two read engines alike, by one implementation.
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
// byte was written is owed nothing. The deadline is a timer of the loop;
// the caller waits for the reply on a condition variable, and nothing polls
// in a loop.
//
// The end of standard output. An engine that closes its standard output and
// lives on can answer nothing any more: the command waiting then, and every
// later one (without being written), ends at once with kOutputEnded, Text
// "standard output ended". An engine that ends closes its output too; that
// is told as kEngineEnded with its exit description ("exit status 3",
// "signal: killed", as cmdclient.h describes them).
//
// Standard error. The lines the engine writes on standard error while a
// command waits for its answer are kept with that answer (Reply::ErrOut);
// the link reads the lines written before an answer line ahead of it.
// Lines that arrive while no command waits are not kept with any reply.
// Whatever the command, StderrTail holds the engine's last 10 lines.
//
// An answer too long. While a command waits, every byte the engine writes
// on standard output counts toward max_answer_bytes (1 MiB by default),
// each line with its line feed, the dropped rest of a cut line included,
// whatever the line is: its answer, a late answer being dropped, a line
// outside an answer. The line (or the dropped rest) that would go past it
// is not read: the engine is ended (SIGKILL, to its group with
// own_process_group), and the command, once the engine has been reaped,
// with kBadAnswer, Text
//   answer too long
// (its ErrOut as kept so far); later commands get kEngineEnded, "signal:
// killed", nothing written. An engine that answers "=1 D4" and then writes
// lines without end, or one line without end, is ended so, whatever the
// command's deadline. Standard output written while no command waits is
// counted for nobody: it is passed over line by line and kept nowhere.
// Standard error never counts toward it.
//
// Memory. With err_keep_bytes a reply keeps at most that many bytes of
// standard error, whole lines only, and then the note
//   [standard error cut at N bytes]
// once; with err_keep_bytes 0, at most max_answer_bytes of it, noted the
// same way. No line of either stream is held longer than max_line, or
// max_answer_bytes when max_line is 0 or larger (LinkLineLimit), in the
// link or here (a cut line is noted to `traffic` on its stream as
// "[line cut at N bytes]", after the cut line). StderrTail keeps 10 lines,
// each cut at max_line, or at 4096 bytes without it. So a reply holds at
// most max_answer_bytes of answer and that much (or err_keep_bytes) of
// standard error, and the link one unfinished line per stream: an endless
// answer, a line of any length without a line feed, or a flood of
// standard error of any size runs in memory bounded by those few caps.
// Only with max_answer_bytes 0 (no limit) are the lines of one answer
// joined in Reply::Text without a limit on their count.
//
// The end. End (also run by the destructor) ends the engine in order:
// "ID quit" while it lives, then its standard input is closed; after
// quit_grace (counted from the start of End) SIGTERM goes to its process
// group, after term_grace SIGKILL; then End waits until the process has
// been reaped. The "quit" is written only when every byte of the earlier
// commands has reached the engine (an engine that holds back a write is not
// reading); closing the input then drops what is still queued, so a Send
// waiting in its write in another thread returns with the engine's end.
// Writes never block (the loop writes as the pipe takes them), so End never
// waits behind a write, whatever the engine does: it returns within the
// two graces and the reaping. Signals go only through the link's Kill
// (loop_client.h), which sends nothing once the process has been reaped, so
// a reused process id is never signalled. The link reaps the engine on the
// loop (waitpid on its own pid, when its pidfd tells its end). With the
// default options the engine leads a process group of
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
// the exit status the link waits for, and never a pid of an
// engine whose session has not ended. The match program does so
// (botwire/match/orphans.h).
//
// Threads. Send is for one flow at a time, one command
// at a time. End, Ended, StderrTail and Version may be called from any
// thread; a Send waiting in another thread (for its answer or in its
// write), or begun while End runs, then returns kEngineEnded once the
// engine has been reaped. The sessions of a program share one event loop
// thread (gtpcommand/event_loop.h), started with the first session and
// stopped and joined when the last one is destroyed: a session starts no
// thread of its own, and the loop's thread owns every session's pipes and
// pidfd, reads the engines' lines, runs the deadlines and graces as timers,
// and calls `traffic`. A call posts its work to the loop (EventLoop::Post:
// a short lock and an eventfd) and waits on a condition variable, under a
// lock of its own that nothing holds across a write or a call of
// `traffic`, until the loop session's callback hands over the result; the
// loop answers every such wait by a reply, a deadline, the end of a stream
// or the engine's end. The engine's start (the fork and the wait for its
// exec) runs in the caller's thread, not on the loop. No call may be made
// from the loop's thread, that is from inside `traffic`: it would wait for
// itself, so the program ends instead, with the message
//   GTPSession: called from its loop's thread (inside traffic)
//
// Descriptors. Per engine the three pipe ends of its standard streams and
// a pidfd (close-on-exec); the shared loop holds its epoll descriptor,
// eventfd and timerfd while any session lives.
//
// Ownership. Made by NewGTPSession as a shared object that owns its loop
// session, and through it the engine's process and descriptors, and ends
// its engine; it holds the shared loop for as long as it lives.
#ifndef BOTWIRE_GTPSESSION_H_
#define BOTWIRE_GTPSESSION_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "botwire/gtpcommand/cmdclient.h"
#include "botwire/gtpcommand/error.h"
#include "botwire/gtpcommand/link_target.h"
#include "botwire/gtpcommand/result.h"
#include "botwire/session_options.h"

namespace botwire {

namespace gtpcommand {
class LoopTarget;
class LoopThreads;
}  // namespace gtpcommand

class LoopSession;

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

  // Whether the engine process has ended (the link has reaped it and told
  // its exit description). Any thread.
  bool Ended();

  // The engine's process id (for tests and diagnostics).
  pid_t pid() const;

  // The last 10 lines (at most) the engine wrote on standard error, whether or
  // not a command was pending, each with its line feed. Any thread.
  std::string StderrTail();

  // The link's callbacks, kept for programs that drive a session as a
  // LinkTarget: the line (line feed included; a piece without one is
  // dropped, as the link drops an unfinished last line) is read as a line
  // the engine wrote, on the session's loop, after what the loop has read
  // so far; LineCut notes a cut to `traffic`; OutputEnded tells the end of
  // the engine's output. They post and return at once. Any thread but the
  // loop's.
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

  GTPSession(std::shared_ptr<gtpcommand::LoopThreads> loop, pid_t pid,
             std::unique_ptr<LoopSession> session);

  // Runs `fn` on the loop, waits until it has handed over its result, and
  // returns it; `fallback` when it cannot be posted (never while a session
  // holds the loop).
  template <typename T>
  T ask(std::function<void(std::function<void(T)>)> fn, T fallback);
  // Posts `fn` to the loop, where it is given the loop session as the
  // link's callback target (nothing once the session has gone).
  void toTarget(std::function<void(gtpcommand::LoopTarget*)> fn);

  // The loop thread the sessions of this program share: one loop.
  const std::shared_ptr<gtpcommand::LoopThreads> loop_;
  const pid_t pid_;
  // The loop's thread. The loop session is used and destroyed there only.
  ThreadRole loop_thread_;
  std::unique_ptr<LoopSession> session_ GUARDED_BY(loop_thread_);
};

// Starts the engine from `command_line` (split at white space like -shell)
// with options.client (its max_line set from options.max_line) and makes
// its LoopSession on the shared loop, which is started when no session
// holds it. Sends nothing. On success stores the session in *session; on failure stores
// nothing, leaves nothing running and returns the error of the start
// (LoopSession::Spawn's, as NewCMDClientString's) or of the shared loop,
// e.g.
//   fork/exec ./missing.sh: no such file or directory
//   exec: no command
//   thread: TEXT                    (no thread for the shared loop)
//   epoll_ctl: TEXT                 (the engine cannot be watched; it is
//                                    killed and reaped first)
// Blocks until the engine has exec'd. Any thread but the loop's.
botwire::Error NewGTPSession(std::string_view command_line, const SessionOptions& options,
                                std::shared_ptr<GTPSession>* session);

}  // namespace botwire

#endif  // BOTWIRE_GTPSESSION_H_
