// AnswerReader reads GTP 2 answers out of an engine's lines for a session
// that sends one command at a time: it holds the command waiting for its
// answer, matches the answer lines to it, and keeps what a reply carries
// besides (the standard error seen while it waited, the tail of standard
// error, the engine's version).
//
// It is the reading half of LoopSession (and so of GTPSession, its blocking
// face); gtpsession.h describes what is read and how (ids, bare answers,
// late answers, unreadable lines, the end of an answer at its empty line,
// max_answer_bytes, the err_keep_bytes note, the tail). It does no I/O,
// knows no clock but the time points it is given, and calls nothing: when
// an answer goes past max_answer_bytes it says so (AnswerTooLong), and its
// session ends the engine.
//
// Memory. The reply being made holds at most max_answer_bytes of answer
// and the standard error err_keep_bytes lets it keep (max_answer_bytes when
// that is 0); the tail 10 lines, each cut. Lines that a reader of the
// command takes as they come (the analysis an analysing genmove streams)
// are meant to be handed to that reader before they are counted, and
// dropped once parsed: they will count toward neither cap and have a line
// limit of their own. No such reader exists yet.
//
// Threads. None of its own and no lock: its session uses it on its loop
// thread only.
#ifndef BOTWIRE_ANSWER_READER_H_
#define BOTWIRE_ANSWER_READER_H_

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "botwire/session_options.h"

namespace botwire {

// The text of a kOutputEnded reply.
inline constexpr std::string_view kOutputEndedText = "standard output ended";

// The moment a command armed at `armed` passes `deadline` as Send takes
// it: zero, or more than the clock holds, never (time_point::max());
// negative: `armed` itself.
std::chrono::steady_clock::time_point DeadlineAt(std::chrono::steady_clock::time_point armed,
                                                 std::chrono::milliseconds deadline);

class AnswerReader {
 public:
  using Clock = std::chrono::steady_clock;

  // err_keep_bytes, max_line and max_answer_bytes as in `options`.
  explicit AnswerReader(const SessionOptions& options);

  AnswerReader(const AnswerReader&) = delete;
  AnswerReader& operator=(const AnswerReader&) = delete;

  // The id for the next command line: 1, 2, 3, ... (also for a "quit" that
  // is not armed).
  int64_t NextId() { return next_id_++; }

  // Makes `command` (as given, without its id) with `id` the command
  // waiting for its answer; its Elapsed counts from `since`. A command
  // armed before it that has not completed is forgotten.
  void Arm(int64_t id, std::string_view command, Clock::time_point since);

  // Whether a command waits for its answer.
  bool Waiting() const { return pending_id_ != 0; }

  // Whether the armed command has completed and its reply is ready for
  // TakeReply.
  bool Done() const { return done_; }

  // The completed reply; clears Done. Only when Done.
  Reply TakeReply();

  // Whether the completed reply is that of an answer past max_answer_bytes
  // (kBadAnswer, "answer too long"): the engine must be ended, since the
  // rest of what it writes can no longer be told from the next answers.
  // Only when Done.
  bool AnswerTooLong() const { return too_long_; }

  // The waiting command has timed out: its answer, whole or the rest of
  // what has begun, belongs to nobody from now on. `owed`: the engine may
  // still answer it (some of its line was written), so a bare answer that
  // comes before that one is its answer, dropped. Returns its reply:
  // kTimeout, "timeout after D" (D: `deadline` as FormatDuration writes
  // it), the standard error kept so far, Elapsed up to `now`. Only while
  // Waiting.
  Reply TimeOut(bool owed, std::chrono::milliseconds deadline, Clock::time_point now);

  // The waiting command is given up without a reply of this reader's (its
  // line never reached the engine): nothing is owed for it.
  void Forget() { pending_id_ = 0; }

  // The waiting command is given up: as TimeOut, but its reply keeps the
  // Status and Text it had (the answer's mark and body so far, if one was
  // being read) for the caller to set. Only while Waiting.
  Reply GiveUp(bool owed, Clock::time_point now);

  // One line of standard output, its line feed removed (a carriage return
  // before it is removed here). Returns whether the waiting command has
  // completed with it. `now` is the moment the line was read. While a
  // command waits, the line and its line feed count toward
  // max_answer_bytes, whatever the line is (the answer's, a late one's, a
  // banner); the line that would go past it is not read, and the command
  // completes with "answer too long".
  bool TakeLine(std::string_view line, Clock::time_point now);

  // `bytes` of a standard-output line that the link cut and dropped (the
  // rest of the engine's line after the cut part, its line feed not
  // included): they count as TakeLine's lines do. Returns whether the
  // waiting command has completed ("answer too long").
  bool TakeCutRest(size_t bytes, Clock::time_point now);

  // One line of standard error as the link hands it over, line feed
  // included: kept in the tail, and with the waiting command's reply.
  void TakeErr(std::string_view line);

  // The engine's standard output has ended while it lives on. An answer
  // being read is cut off; the waiting command completes with
  // kOutputEnded, "standard output ended". Returns whether one did.
  bool OutputEnded(Clock::time_point now);
  bool output_ended() const { return output_ended_; }

  // The engine has ended with `description`: an answer cut off before its
  // empty line is no answer, and the waiting command completes with
  // kEngineEnded and the description. Returns whether one did.
  bool EngineEnded(const std::string& description, Clock::time_point now);

  // The last 10 standard-error lines, each with its line feed, each cut at
  // max_line (4096 bytes without it).
  std::string StderrTail() const;

  // The last successful answer to "version" as a decimal number; 0 before
  // one, or when it is not a number.
  double Version() const;

  // The traffic note for a line the link cut: "[line cut at N bytes]", N
  // LinkLineLimit's.
  std::string CutNote() const;

 private:
  // Where the answer being read belongs.
  enum class Reading { kOutside, kOwned, kDropped };

  // Completes the waiting command.
  void complete(ReplyStatus status, std::string text, Clock::time_point now);
  // Counts `bytes` of standard output toward the waiting command's cap;
  // false when they go past it, the command then completed as too long.
  bool count(size_t bytes, Clock::time_point now);

  // Standard error kept per reply (0: no limit); the tail's line cut; the
  // link's line cut; the answer's cap (0: none).
  const size_t err_keep_bytes_;
  const size_t tail_cut_;
  const size_t line_limit_;
  const size_t max_answer_bytes_;

  int64_t next_id_ = 1;
  // The command waiting for its answer: 0 when none.
  int64_t pending_id_ = 0;
  bool done_ = false;
  // The reply being made; while its answer is read, Status and Text hold
  // the mark and the body so far.
  Reply pending_;
  Clock::time_point since_;
  // The waiting command's ErrOut has reached its limit.
  bool err_cut_ = false;
  // Standard-output bytes counted toward the waiting command's cap.
  size_t answer_bytes_ = 0;
  // The completed reply went past the cap.
  bool too_long_ = false;
  bool output_ended_ = false;
  // The last kTailLines standard-error lines, each cut: a ring whose next
  // slot to fill is tail_next_, tail_count_ of them filled.
  static constexpr size_t kTailLines = 10;
  std::array<std::string, kTailLines> tail_;
  size_t tail_next_ = 0;
  size_t tail_count_ = 0;
  // Timed-out commands whose answers have not begun yet, oldest first.
  std::deque<int64_t> owed_;
  Reading reading_ = Reading::kOutside;
  std::string version_;
};

}  // namespace botwire

#endif  // BOTWIRE_ANSWER_READER_H_
