// The values of a GTP session, blocking (GTPSession, gtpsession.h) or on a
// loop (LoopSession, loop_session.h): how it is set up and what a command
// comes back with. gtpsession.h says what each means for the exchange.
// Plain values; any thread.
#ifndef BOTWIRE_SESSION_OPTIONS_H_
#define BOTWIRE_SESSION_OPTIONS_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "botwire/gtpcommand/cmdclient.h"

namespace botwire {

struct SessionOptions {
  // How the engine is started; its max_line is set from max_line below.
  gtpcommand::ClientOptions client{
      .own_process_group = true, .working_directory = {}, .max_line = 0};
  std::chrono::milliseconds quit_grace{2000};  // after "quit", before SIGTERM
  std::chrono::milliseconds term_grace{2000};  // after SIGTERM, before SIGKILL
  // Called for each line the session writes to the engine (stream '>', without
  // its line feed), each line the engine writes on standard output ('<') and on
  // standard error ('!'), on the session's loop thread (a GTPSession's: the
  // loop its program's sessions share), in the order the session saw them. It
  // must not block (every engine of the loop waits while it does), must not
  // throw, and must not call back into the session.
  // (Engine lines come without their line feed too; a carriage return
  // stays. The link's exit line is not an engine line and is not passed.
  // A line sent is passed before its write, "quit" from End after it.)
  // It may still be passed the engine's last lines after End has returned,
  // for as long as the session lives (never once a GTPSession has been
  // destroyed): whatever the callback uses must live as long as the
  // session, not just until End.
  std::function<void(char stream, std::string_view line)> traffic = nullptr;
  // Keep at most this many bytes of standard error per command in
  // Reply::ErrOut (later lines dropped, a note appended once); 0: no limit.
  size_t err_keep_bytes = 0;
  // A line of either stream longer than this is cut there (the rest of the
  // line dropped, the cut noted to `traffic`); 0: no limit of its own (see
  // LinkLineLimit).
  size_t max_line = 0;
  // The most bytes of one answer the session takes: past it the engine is
  // ended and the command fails with kBadAnswer, "answer too long" (see
  // gtpsession.h). It also bounds a reply's standard error when
  // err_keep_bytes is 0, and the lines the link holds when max_line is 0
  // or larger. 0: no limit.
  size_t max_answer_bytes = size_t{1} << 20;
};

// The longest line the engine's link hands over whole: max_line, or
// max_answer_bytes when max_line is 0 or larger (a longer line would make
// its answer too long anyway); 0 when neither limits it.
size_t LinkLineLimit(const SessionOptions& options);

// The text of a reply whose answer went past max_answer_bytes.
inline constexpr std::string_view kAnswerTooLongText = "answer too long";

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
  // gtpsession.h). Also an answer past max_answer_bytes: Text
  // "answer too long", and the engine has been ended.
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
  // it was pending (at most err_keep_bytes of them, or max_answer_bytes
  // when err_keep_bytes is 0; see gtpsession.h).
  std::string ErrOut;
  // From the write to the end of the answer (for kTimeout: the time
  // waited; for failures before the write: zero).
  std::chrono::nanoseconds Elapsed{0};
};

// A deadline as Reply::Text says it: "250ms" under a second, otherwise
// seconds with the needed decimals ("1s", "1.5s", "30s", "90.25s").
std::string FormatDuration(std::chrono::milliseconds d);

}  // namespace botwire

#endif  // BOTWIRE_SESSION_OPTIONS_H_
