// The engine process on an event loop: one engine child process whose
// standard input, output and error are non-blocking pipes watched by one
// EventLoop, with a pidfd for its end. No thread of its own.
//
// A LoopClient starts the engine, queues command lines for its standard
// input and writes them as the pipe takes them, and hands every line the
// engine writes on either stream to a LoopTarget. When the process ends it
// reaps it and tells the target, once, with the exit description. It knows
// nothing of GTP.
//
// Ownership and threads. The client is made, used and destroyed on its
// loop's thread only (inside a callback of that loop, or before its Run
// starts); only the spawn of its process (Spawn, which blocks until the
// child has exec'd) may be done on another thread beforehand, and handed
// to the loop as a SpawnedEngine for Attach. Every call to the target
// comes on the loop's thread, from a
// callback of the loop, never from inside a call the caller makes on the
// client. The client owns the child process, the parent's ends of the three
// pipes (close-on-exec, non-blocking) and the pidfd; it never owns the loop
// or the target, which must both outlive it. The target may destroy the
// client from inside any of its calls; nothing more is then called.
//
// Order of the lines (as CMDClient's). Each stream's lines are handed over
// in stream order. Across the two streams: before a standard-output line is
// handed over, every standard-error byte that was in its pipe when that line
// was read has been read, and its complete lines have gone to StdErr first.
// So the analysis an engine writes before its answer reaches the target
// before the answer, however the loop's turns fall. The end of output and
// the exit keep the same rule for both streams (see below). No read ever
// waits for bytes that have not been written.
//
// The end of the engine. When the pidfd becomes readable the process has
// ended: with own_process_group, whatever it left in its group is killed
// (SIGKILL to the group while the zombie still holds the group's number);
// then the process is reaped (waitpid on its own pid, never a wait for any
// child: the program may reap orphans of its own), what is left in both
// pipes is read without waiting for a writer that is still alive and
// handed over (standard error first, then standard output; an unfinished
// last line of either as it is, without a line feed), the three pipes are
// closed (a descendant that still writes to them gets a broken pipe), and
// Exited comes last, with DescribeWaitStatus's text ("exit status 3",
// "signal: killed"). From then on Write returns that text and writes
// nothing.
//
// The end of standard output while the process lives. An engine that is
// exiting closes its output first: when standard output ends and the
// process is on its way out (ProcessEnding), the client waits for its end
// (at most kOutputEndGrace, a loop timer) and tells only Exited. Otherwise,
// or when the grace runs out, it hands over the standard-error lines in the
// pipe, the unfinished last output line if any, and OutputEnded, once.
// Standard error that ends first hands over its unfinished last line, and
// nothing more is told.
//
// Long lines. With ClientOptions::max_line, a line longer than that is cut
// like CMDClient's: its first max_line bytes and a line feed are handed over
// as the line, LineCut follows, and the rest of the engine's line is read
// and dropped up to its line feed (the bytes dropped told by CutRest, read
// by read); the client then holds at most max_line bytes of a line,
// however long the engine's line is. Without it a line is
// handed over whole. Pipes are read in blocks of 64 KiB. Both clients split
// their streams with a LineFramer (line_framer.h); they differ only in the
// unfinished last line, which this client hands over (see above) and
// CMDClient drops.
//
// Descriptors. Descriptors 0 to 2 must be open when a client is started
// (ReserveStandardDescriptors, base/fdio.h); every pipe end is moved above
// them, and the child keeps only its three ends, on 0 to 2.
//
// Writes. Write queues a line and writes what the pipe takes at once; the
// rest goes out as the pipe drains (EPOLLOUT). Nothing ever blocks the loop,
// whether or not the engine reads. SIGPIPE is ignored in this program from
// the first Start on, so a write to an engine that is gone fails with EPIPE.
#ifndef BOTWIRE_GTPCOMMAND_LOOP_CLIENT_H_
#define BOTWIRE_GTPCOMMAND_LOOP_CLIENT_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "botwire/gtpcommand/cmdclient.h"
#include "botwire/gtpcommand/event_loop.h"
#include "botwire/gtpcommand/line_framer.h"

namespace botwire::gtpcommand {

// An engine process started for a LoopClient and not yet watched by a
// loop: the blocking half of a start (LoopClient::Spawn), which any thread
// may do, so that an event loop never waits for a child to exec. It owns
// the child, the parent's ends of its three pipes and its pidfd until
// LoopClient::Attach takes them. Destroyed unattached (on any thread), it
// kills the child (SIGKILL, to its group with own_process_group), reaps
// it (a blocking wait on its own pid, short: the signal cannot be refused)
// and closes the descriptors: nothing is left running. Used by one thread
// at a time.
class SpawnedEngine {
 public:
  SpawnedEngine(const SpawnedEngine&) = delete;
  SpawnedEngine& operator=(const SpawnedEngine&) = delete;
  ~SpawnedEngine();

  pid_t pid() const { return pid_; }

 private:
  friend class LoopClient;
  SpawnedEngine() = default;

  pid_t pid_ = -1;  // -1 once a client has taken it
  bool own_group_ = false;
  size_t max_line_ = 0;
  int pid_fd_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
};

// What a LoopClient hands over. Every call comes on the client's loop
// thread, one at a time, from a callback of the loop.
class LoopTarget {
 public:
  virtual ~LoopTarget() = default;
  // One line of standard error / standard output, line feed included
  // (absent only on an unfinished last line at the end of the stream or
  // of the process). The view is valid during the call only.
  virtual void StdErr(std::string_view line) = 0;
  virtual void StdOut(std::string_view line) = 0;
  // Right after a line that was cut at max_line, on that stream.
  virtual void LineCut(bool is_stdout) { (void)is_stdout; }
  // `bytes` (more than 0) of the rest of the line last cut on that stream
  // have been read and dropped, its line feed not included: after its
  // LineCut, as many times as the rest takes reads. By default nothing.
  virtual void CutRest(bool is_stdout, size_t bytes) {
    (void)is_stdout;
    (void)bytes;
  }
  // Standard output has ended and the process lives on: no answer can come
  // any more. At most once, never after Exited.
  virtual void OutputEnded() {}
  // A write to the engine's input failed (EPIPE: "write: broken pipe");
  // what was queued is dropped and later Writes return the same error. At
  // most once, and never after Exited (an engine that has ended is told
  // by Exited alone).
  virtual void InputFailed(const botwire::Error& error) { (void)error; }
  // The process has been reaped; `description` is DescribeWaitStatus's
  // text ("wait: TEXT" if the reap itself failed). Exactly once, last,
  // unless the client is destroyed first.
  virtual void Exited(const std::string& description) = 0;
};

class LoopClient {
 public:
  // How long the client waits, after standard output has ended, for an
  // engine that has begun to exit to be reaped before it tells OutputEnded
  // all the same.
  static constexpr std::chrono::milliseconds kOutputEndGrace{1000};

  // Any thread; blocks until the child has exec'd (or failed to). The part
  // of Start that waits: splits `command_line` into words as Start does,
  // finds the program, makes the pipes, starts the child and opens its
  // pidfd; watches nothing. On success stores the engine in *spawned; on
  // failure stores nothing, leaves nothing running and returns Start's
  // errors (but never "epoll_ctl: TEXT").
  static botwire::Error Spawn(std::string_view command_line, const ClientOptions& options,
                              std::unique_ptr<SpawnedEngine>* spawned);

  // Loop thread only. The rest of Start: watches the pipes and the pidfd of
  // `spawned` (taken over whatever happens) on `loop` for `target`. On
  // success stores the client in *client; on failure ("epoll_ctl: TEXT")
  // stores nothing and kills and reaps the engine.
  static botwire::Error Attach(EventLoop* loop, std::unique_ptr<SpawnedEngine> spawned,
                               LoopTarget* target, std::unique_ptr<LoopClient>* client);

  // Loop thread only. Spawn and Attach in a row (the loop waits for the
  // exec). Splits `command_line` into words as
  // NewCMDClientString does (runs of Unicode white space, no quoting) and
  // starts the first word with the others as arguments, with `options`
  // (own_process_group, working_directory, extra_environment, max_line as
  // in cmdclient.h), its pipes and a pidfd watched on `loop`. `loop` and
  // `target` must outlive the client. On success stores the client in
  // *client; on failure stores nothing, leaves nothing running and returns
  // NewCMDClientString's errors:
  //   exec: no command
  //   exec: "missing": executable file not found in $PATH
  //   fork/exec ./x: no such file or directory
  //   pipe: TEXT / pidfd_open: TEXT / epoll_ctl: TEXT
  static botwire::Error Start(EventLoop* loop, std::string_view command_line,
                              const ClientOptions& options, LoopTarget* target,
                              std::unique_ptr<LoopClient>* client);

  LoopClient(const LoopClient&) = delete;
  LoopClient& operator=(const LoopClient&) = delete;
  // Loop thread only. If the process has not been reaped: SIGKILL to it
  // (to its group with own_process_group) and a blocking reap of its own
  // pid (short: the signal cannot be refused). Unwatches and closes
  // everything. Tells the target nothing.
  ~LoopClient();

  // Queues `line` plus a line feed and writes what the pipe takes now; the
  // rest as the pipe drains. Never blocks. Returns
  //   "command holds a line feed"   nothing queued (see CheckCommand)
  //   "write: file already closed"  after CloseInput
  //   the exit description          once reaped; nothing written
  //   the input's failure           after InputFailed (e.g.
  //                                 "write: broken pipe")
  // and ok otherwise; a failure met later (in this call too) is told by
  // InputFailed, from a callback of the loop.
  botwire::Error Write(std::string_view line);

  // Bytes of all lines queued so far, and bytes that have reached the pipe.
  // A line queued when Queued() was Q has had a byte written once
  // Written() > Q. Written only grows; Queued only grows except through
  // Retract, which takes back the bytes of the line it drops (so that the
  // next line is queued at the same Q).
  uint64_t Queued() const { return queued_; }
  uint64_t Written() const { return written_; }

  // Drops the last queued line if none of its bytes has been written; true
  // when dropped.
  bool Retract();

  // Drops what is queued and closes the engine's standard input (the
  // engine sees the end of its input). Later Writes return "write: file
  // already closed". Idempotent.
  void CloseInput();

  // Sends `sig` to the engine (to its group with own_process_group) while
  // it has not been reaped, so never to a reused pid. False, sending
  // nothing, once reaped or when the signal cannot be sent.
  bool Kill(int sig);

  bool Reaped() const { return reaped_; }
  pid_t pid() const { return pid_; }

 private:
  // One output pipe and the line it is in the middle of.
  struct Stream {
    int fd = -1;
    bool is_stdout = false;
    LineFramer lines;
  };

  LoopClient(EventLoop* loop, LoopTarget* target) : loop_(loop), target_(target) {}

  // The loop's callbacks.
  void OnStdout(uint32_t events);
  void OnStderr(uint32_t events);
  void OnInput(uint32_t events);
  void OnExit();
  // Reads one block of `s`; hands over its lines (for standard output,
  // after the standard error in its pipe). Returns false when the client
  // was destroyed by the target meanwhile. *at_end: the stream ended.
  bool ReadBlock(Stream* s, bool* at_end);
  // Reads and hands over what is in `s`'s pipe now (no more than was there
  // when it began). False when destroyed. *at_end as above.
  bool Drain(Stream* s, bool* at_end);
  // Hands over the complete lines of `chunk` and keeps the rest. False
  // when destroyed.
  bool Hand(Stream* s, std::string_view chunk);
  // Hands over the unfinished last line of `s`. False when destroyed.
  bool HandRest(Stream* s);
  // Unwatches and closes `s`'s pipe.
  void CloseStream(Stream* s);
  // Writes queued bytes until the pipe is full or the queue is empty.
  // Returns 0 or the errno of a failed write.
  int Flush();
  // Records the input's failure, drops the queue and tells the target: at
  // once, or (from inside Write) from a posted callback.
  void FailInput(const botwire::Error& error, bool tell_now);
  // Standard output met its end: OutputEnded now, or after the grace for
  // an engine on its way out.
  void StdoutEnded();
  void TellOutputEnded();

  EventLoop* loop_;
  LoopTarget* target_;
  // Becomes false when the client is destroyed; a call that may lead to
  // the target holds a copy and stops when it turns false.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  pid_t pid_ = -1;
  bool own_group_ = false;
  int pid_fd_ = -1;
  int in_fd_ = -1;
  bool in_watched_ = false;
  Stream out_;
  Stream err_;

  std::deque<std::string> queue_;  // lines (line feed included) to write
  size_t front_done_ = 0;          // bytes of queue_.front() written
  uint64_t queued_ = 0;
  uint64_t written_ = 0;
  bool input_closed_ = false;
  botwire::Error input_error_;     // set when a write failed

  bool reaped_ = false;
  std::string exit_text_;
  bool output_ended_ = false;      // standard output met its end
  bool output_end_told_ = false;
  EventLoop::TimerId grace_timer_ = 0;
};

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_LOOP_CLIENT_H_
