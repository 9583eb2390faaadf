// GTPCommand conducts the Go Text Protocol with one engine over one
// CMDClient, one command at a time.
//
// For each command it writes the command line, collects the engine's
// standard-output lines until the first one that holds "=" or "?", collects
// standard-error lines meanwhile, and turns the answer into a Result or an
// Error. It is the callback target of its client.
//
// What a command's ErrOut holds. Every standard-error line the engine wrote
// before its answer line (the link hands those lines over before the
// answer, see cmdclient.h), from the moment the command was started; lines
// that reach the exchange after the answer are dropped. When the engine
// ends while a command is pending, the standard-error lines it wrote before
// it ended are in ErrOut too.
//
// Threads. The caller's flow calls everything but StdOut and StdErr, and
// starts a command only after the previous one has returned. The link's
// tasks call StdOut and StdErr concurrently; one lock guards the
// completion signal and both line buffers. Waiting for an answer blocks,
// with no time limit.
//
// Memory. A long answer line or a long standard-error text is held once:
// the answer is cut out of the received line in place, and the error text
// is gathered in blocks that become ErrOut without a second copy at any
// moment (see chunked_text.h); the traffic log writes from the pieces.
//
// The end of the output. An engine that closes its standard output and
// lives on can never answer: the command waiting then, and every command
// started later, ends with the error
//   standard output ended
// (kOutputEndedText) instead of waiting for good; the link tells the
// exchange (OutputEnded, see cmdclient.h). Later commands are not written:
// Start returns that error, as for a failed write. An engine that ends is
// told by the link's exit line as before.
// No time limit is added: a slow engine is still waited for.
//
// Ownership. Made by NewGTPCommand as a shared object; it holds its client
// (shared) but does not close it: its creator does. The client holds the
// exchange only weakly, so dropping the last reference ends the deliveries.
#ifndef BOTWIRE_GTPCOMMAND_H_
#define BOTWIRE_GTPCOMMAND_H_

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "botwire/gtpcommand/chunked_text.h"
#include "botwire/gtpcommand/cmdclient.h"
#include "botwire/gtpcommand/command_interface.h"
#include "botwire/gtpcommand/error.h"
#include "botwire/gtpcommand/result.h"

namespace botwire {

// The colours of the traffic log: bright white on green, and back to normal.
inline constexpr std::string_view green = "\x1b[97;42m";
inline constexpr std::string_view reset = "\x1b[0m";

// The error of a command whose answer can never come: the engine's
// standard output has ended while the engine lives on.
inline constexpr std::string_view kOutputEndedText = "standard output ended";

class GTPCommand : public gtpcommand::CommandInterface {
 public:
  GTPCommand(const GTPCommand&) = delete;
  GTPCommand& operator=(const GTPCommand&) = delete;

  // Sends one command text and waits for its answer. A text that holds a
  // line feed is refused before anything is logged or written: the error
  // "command holds a line feed", a record with only Command set.
  Error SendCMD(std::string_view command, gtpcommand::Result* out);
  // "genmove " and the colour upper-cased.
  Error GenMove(std::string_view color, gtpcommand::Result* out);
  // "play ", the colour upper-cased, " " and the vertex unchanged.
  Error Move(std::string_view color, std::string_view vertex,
             gtpcommand::Result* out);
  // "clear_board".
  Error ClearBoard(gtpcommand::Result* out);
  // Turns the traffic log on (for good).
  void ShowLog();

  // gtpcommand::CommandInterface.
  //
  // Result blocks, without a time limit, until the pending command's
  // answer line has arrived (or the link's exit line: the engine has
  // ended; or the end of its output), then fills *out: Command, the answer ("=": the text after the
  // mark and one more character, trimmed of white space; empty on failure)
  // and the standard-error lines collected since Start. A "?" answer is an
  // error whose text is the engine's message with its line feed; an exit
  // line gives the exit description; the end of the output gives
  // kOutputEndedText. Called with no command started, it
  // waits for good.
  Error Result(std::string_view command, gtpcommand::Result* out) override;
  // Empties both buffers and arms a fresh signal (lines handled from now on
  // belong to this command), then writes the command. Returns the write's
  // error; the signal then stays armed until the next Start. Once the
  // output has ended, writes nothing and returns kOutputEndedText.
  Error Start(std::string_view command) override;
  // Both drop their line unless a command is pending; StdOut fires the
  // signal on the first line that holds "=" or "?". Neither waits for
  // anything but the exchange's lock, which no holder keeps across a wait.
  // The owned forms keep a long line's buffer instead of copying it.
  void StdErr(std::string_view line) override;
  void StdOut(std::string_view line) override;
  void StdOutOwned(std::string&& line) override;
  // The engine's output has ended: fires the signal of a pending command
  // (and of every later one) without an answer.
  void OutputEnded() override;
  // The "version" answer read as a decimal number; 0 when it is none.
  double Version() override;

 private:
  friend Error NewGTPCommand(std::shared_ptr<gtpcommand::CMDClient> client,
                             std::shared_ptr<GTPCommand>* exchange);
  explicit GTPCommand(std::shared_ptr<gtpcommand::CMDClient> client);

  // Cuts the answer out of the collected standard output, leaving outSB
  // empty (its buffer becomes the answer when it can).
  Error parseCommand(std::string* answer) REQUIRES(mu_);
  void logOut(std::string_view label, std::string_view text);
  // StdOut's work: `line`, whose buffer is *owned when the link handed it
  // over (the buffer may then be kept instead of copied).
  void receive(std::string_view line, std::string* owned);

  const std::shared_ptr<gtpcommand::CMDClient> cmdClient;
  botwire::Mutex mu_;
  botwire::CondVar fired_cv_;
  // The completion signal: none before the first Start; each Start arms a
  // fresh one; StdOut fires it on the answer line. Written under mu_ only;
  // read under mu_, or without it as a first check that lets StdOut and
  // StdErr drop the lines of an idle exchange without taking the lock.
  enum class Signal { kNone, kArmed, kFired };
  std::atomic<Signal> wait{Signal::kNone};
  std::string outSB GUARDED_BY(mu_);
  // The signal fired on an answer line (not on the end of the output).
  bool answered GUARDED_BY(mu_) = false;
  bool outputEnded GUARDED_BY(mu_) = false;  // once set, stays
  gtpcommand::ChunkedText errSB GUARDED_BY(mu_);  // may grow large
  std::string version;  // written once, by NewGTPCommand
  std::atomic<bool> showLog{false};
};

// Builds the exchange over `client` (on which Build has not been called),
// makes it the client's target, starts the readers and asks "version",
// waiting for the answer, then stores the exchange in *exchange. A failed
// "version" only gives the version "0". Fails only when the client cannot
// start its readers (CMDClient::Build's error, e.g. "build: no thread for
// the standard-output reader"); *exchange is then left as it was and the
// client is only good for Close. A null client gives an exchange whose
// commands all fail with "no engine link", though Start still arms the
// command first: lines handed to StdOut and StdErr afterwards are collected
// and answer it, and Result then returns as for a real engine (the answer
// fuzzer drives the exchange so).
Error NewGTPCommand(std::shared_ptr<gtpcommand::CMDClient> client,
                    std::shared_ptr<GTPCommand>* exchange);

}  // namespace botwire

#endif  // BOTWIRE_GTPCOMMAND_H_
