// LoopSession talks GTP 2 to one engine over one LoopClient, on one
// EventLoop: the exchange gtpsession.h describes, without a thread of its
// own. Send returns at once and the reply comes to a callback; deadlines
// and the graces of the end are timers of the loop. It is the one
// implementation of that exchange: GTPSession is its blocking face (a
// LoopSession on a loop its program's GTPSessions share), so the two give
// the same ids, the same statuses and texts, the same dropping of late,
// bare and foreign answers, kBadAnswer, kOutputEnded, max_answer_bytes,
// err_keep_bytes, max_line, StderrTail and Version (answer_reader.h reads
// the answers).
//
// Threads. The session belongs to its loop's thread: it is made (Start),
// used and destroyed there, and every callback it makes (`done` of Send
// and End, SessionOptions::traffic) runs there. It has no lock and starts
// no thread; its engine's pipes and its pidfd are watched by the loop
// (loop_client.h). Another thread reaches it only through
// EventLoop::Post.
//
// Callbacks. The `done` of Send and End never runs inside the call that
// gave it: every reply is Posted to the loop, and checks that the session
// still lives before it runs. So a `done` may do anything on the loop,
// including Send the next command, End, or destroy the session (after
// which no callback of the session runs). `traffic` is called inside the
// session's handling of a line: it may do anything on the loop except call
// into this session or destroy it, and it should not block (every engine
// of the loop waits while it does). It sees the lines in the order the
// session saw them: a command line before its write ('>'), the engine's
// lines as they are read, standard error ('!') that was in its pipe before
// a standard-output line ('<') ahead of it (the client's ordering promise),
// "quit" from End after its write. Each line comes without its line feed;
// a line the end of a stream cut off before its line feed is dropped, as
// the driver's link drops it.
//
// Deadlines. A command's deadline is a timer of the loop, counted from the
// moment the command is armed (just before its line is queued), so it
// bounds the write (an engine that does not read its input) and the wait
// for the answer together. When it fires, the reply is kTimeout, "timeout
// after D". A command of which no byte had reached the engine's pipe then
// is taken back from the client's queue and is owed nothing; one partly or
// wholly written is owed its answer: the client finishes its line ahead of
// the next (the engine never reads two commands run together), and the
// answer, if it ever comes, is dropped when it arrives and never taken for
// another command's. The session stays usable after a timeout.
//
// An answer too long. Once what the engine writes on standard output
// while a command waits passes max_answer_bytes (gtpsession.h), the engine
// is killed (SIGKILL, to its group with own_process_group) and the command
// gets kBadAnswer, "answer too long", once the engine has been reaped; its
// deadline no longer runs. Later commands get kEngineEnded with the exit
// description ("signal: killed"), nothing written.
//
// A broken pipe. When a write fails (the engine closed its input), the
// pending command waits for the engine's end at most
// CMDClient::kBrokenPipeGrace (and not past its deadline) and then ends
// with kEngineEnded and the exit description, or with kWriteFailed and the
// write's error ("write: broken pipe") when the engine lives on. Later
// commands take the same path.
//
// The end of the engine. A command pending when the engine ends gets
// kEngineEnded with the exit description ("exit status 3", "signal:
// killed"), after every line the engine wrote before its end (the client
// hands over what is left in both pipes before it tells the end): an
// answer whose empty line was written before the end is the reply; an
// answer cut off before it is no answer. Later commands get the same reply
// without being written. An engine whose standard output ends while it
// lives on gives kOutputEnded to the command pending then and to every
// later one, nothing written.
//
// End. "ID quit" (only when the client holds no unwritten bytes: an engine
// that does not read would never take it), then the engine's input is
// closed; quit_grace after End began, SIGTERM (to its group with
// own_process_group), term_grace later SIGKILL; then, once the engine has
// been reaped, each End's `done` with the exit description. A command
// pending when End begins, or sent while it runs, is no longer answered by
// the engine nor by its deadline: it gets kEngineEnded with the exit
// description, before End's `done`. So every wait ends: by an answer, the
// end of a stream, the end of the process, or the command's deadline; and
// a command without a deadline to an engine that never answers ends with
// End, which ends the engine within its two graces and the reaping.
//
// Ownership. The caller owns the session (std::unique_ptr); the session
// owns its client, and through it the engine's process and descriptors.
// Destroying a session that has not ended kills its engine (SIGKILL to its
// group) and reaps it, as LoopClient's destructor does; the loop must
// outlive the session.
#ifndef BOTWIRE_LOOP_SESSION_H_
#define BOTWIRE_LOOP_SESSION_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "botwire/answer_reader.h"
#include "botwire/gtpcommand/event_loop.h"
#include "botwire/gtpcommand/loop_client.h"
#include "botwire/session_options.h"

namespace botwire {

class LoopSession : private gtpcommand::LoopTarget {
 public:
  using ReplyCallback = std::function<void(Reply)>;
  using EndCallback = std::function<void(const std::string& exit_description)>;

  // Loop thread. Starts the engine from `command_line` (split at white
  // space) with options.client, its max_line set from options.max_line,
  // its pipes watched by `loop`. Sends nothing. On success stores the
  // session in *session; on failure stores nothing, leaves nothing running
  // and returns LoopClient::Start's error, e.g.
  //   exec: no command
  //   fork/exec ./missing.sh: no such file or directory
  static botwire::Error Start(gtpcommand::EventLoop* loop, std::string_view command_line,
                              const SessionOptions& options,
                              std::unique_ptr<LoopSession>* session);

  // Start in its two halves, for a caller that keeps the loop from waiting
  // for the engine's exec. Spawn: any thread, blocks until the child has
  // exec'd; starts the engine as Start does (options.client, max_line from
  // options.max_line; nothing else of `options` is read) and watches
  // nothing; Start's errors, nothing stored or left running. Attach: loop
  // thread; makes the session of `spawned` (taken over whatever happens)
  // on `loop` with `options`; on failure ("epoll_ctl: TEXT") stores
  // nothing, and the engine is killed and reaped.
  static botwire::Error Spawn(std::string_view command_line, const SessionOptions& options,
                              std::unique_ptr<gtpcommand::SpawnedEngine>* spawned);
  static botwire::Error Attach(gtpcommand::EventLoop* loop,
                               std::unique_ptr<gtpcommand::SpawnedEngine> spawned,
                               const SessionOptions& options,
                               std::unique_ptr<LoopSession>* session);

  LoopSession(const LoopSession&) = delete;
  LoopSession& operator=(const LoopSession&) = delete;

  // Loop thread. Kills and reaps an engine that has not ended (see
  // Ownership); cancels the session's timers. No callback of the session
  // runs after it, not even one already Posted.
  ~LoopSession() override;

  // Loop thread. Sends "ID command" with the next id; `done` gets the
  // reply, exactly once, on the loop thread, never inside Send. `deadline`
  // bounds the write and the wait together (zero, or more than the clock
  // holds: no limit; negative: it has passed already, and the command is
  // timed out as soon as the loop runs on). Replies at once, writing
  // nothing:
  //   kWriteFailed "a command is pending"       while another command waits
  //   kWriteFailed "command holds a line feed"
  //   kEngineEnded, the exit description        once the engine has ended
  //                                              (while End runs: once it
  //                                              has been reaped)
  //   kOutputEnded "standard output ended"      once its output has ended
  // Otherwise as described at the top: kOk / kFailure with the answer,
  // kTimeout, kBadAnswer, kOutputEnded, kEngineEnded, kWriteFailed.
  void Send(std::string_view command, std::chrono::milliseconds deadline, ReplyCallback done);

  // Loop thread. Ends the engine as described at the top; `done` gets the
  // exit description once the process has been reaped, on the loop
  // thread, never inside End. Idempotent: a later call's `done` runs after
  // the first one's, in the order of the calls, with the same description.
  void End(EndCallback done);

  // Loop thread. Whether the engine's end has been seen (it has been
  // reaped).
  bool Ended() const;

  // The engine's process id (for tests and diagnostics). Loop thread.
  pid_t pid() const;

  // Loop thread. The last 10 lines the engine wrote on standard error, each
  // with its line feed (see gtpsession.h).
  std::string StderrTail() const;

  // Loop thread. The last successful answer to "version" as a number; 0
  // before one or when it is not a number.
  double Version() const;

 private:
  using Clock = std::chrono::steady_clock;

  // Hands the lines given to its own LinkTarget calls on to this one's.
  friend class GTPSession;

  LoopSession(gtpcommand::EventLoop* loop, const SessionOptions& options);

  // LoopTarget: the client's lines and events, on the loop thread.
  void StdErr(std::string_view line) override;
  void StdOut(std::string_view line) override;
  void LineCut(bool is_stdout) override;
  void CutRest(bool is_stdout, size_t bytes) override;
  void OutputEnded() override;
  void InputFailed(const botwire::Error& error) override;
  void Exited(const std::string& description) override;

  // Posts `done(reply)` to the loop, to run only while the session lives.
  void post(ReplyCallback done, Reply reply);
  // The reader has completed the pending command: finishes it, or, for an
  // answer past max_answer_bytes, kills the engine and holds the reply
  // until the engine has been reaped.
  void complete();
  // Ends the pending command with `reply`: its timers cancelled, its
  // `done` Posted.
  void finish(Reply reply);
  // The pending command's deadline timer fired.
  void onDeadline();
  // The pending command's write failed: waits for the engine's end at most
  // the broken-pipe grace.
  void awaitEndAfterBrokenPipe();
  void cancelCommandTimers();
  void traffic(char stream, std::string_view line);
  // End's graces.
  void onQuitGrace();
  void onTermGrace();
  // The engine has been reaped while End runs, or End began after that.
  void finishEnd();

  gtpcommand::EventLoop* const loop_;
  const SessionOptions options_;
  std::unique_ptr<gtpcommand::LoopClient> client_;
  AnswerReader answers_;
  // Expires when the session is destroyed; Posted callbacks hold it weakly.
  std::shared_ptr<char> alive_ = std::make_shared<char>();

  // The pending command: its callback (empty when none), its deadline as
  // given, when it was armed, the client's Queued() before its line.
  ReplyCallback done_;
  std::chrono::milliseconds deadline_{0};
  Clock::time_point armed_;
  Clock::time_point until_;
  uint64_t queued_before_ = 0;
  gtpcommand::EventLoop::TimerId deadline_timer_ = 0;
  gtpcommand::EventLoop::TimerId pipe_timer_ = 0;  // the broken-pipe grace
  // A pending command that End took over, or that was sent while End
  // runs: its reply so far, answered when the engine has been reaped.
  // held_armed_: it was written (its Elapsed counts from armed_).
  // held_as_is_: the reply is complete (an answer too long) and is given
  // as it is, not as the engine's end.
  bool held_ = false;
  bool held_armed_ = false;
  bool held_as_is_ = false;
  Reply held_reply_;

  // A write has failed: every later command's line may never be read.
  bool input_failed_ = false;
  std::string input_error_;

  bool exit_seen_ = false;
  std::string exit_description_;

  // End: begun, finished (reaped and its callbacks Posted), its timers and
  // the callbacks waiting for it, in the order of the calls.
  bool ending_ = false;
  bool end_done_ = false;
  gtpcommand::EventLoop::TimerId quit_timer_ = 0;
  gtpcommand::EventLoop::TimerId term_timer_ = 0;
  std::vector<EndCallback> end_waiters_;
};

}  // namespace botwire

#endif  // BOTWIRE_LOOP_SESSION_H_
