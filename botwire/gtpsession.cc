#include "botwire/gtpsession.h"

#include <signal.h>

#include <cstdio>
#include <utility>

#include "botwire/answer_reader.h"

namespace botwire {

namespace {

using Clock = std::chrono::steady_clock;

// How long a wait for the reaping lasts, round after round: once SIGKILL
// has gone out (a process stuck in the kernel takes its time), there is
// nothing left to send.
constexpr std::chrono::hours kReapRound{1};

// `from` + `d`, or the clock's end when that does not fit; never before
// `from`.
Clock::time_point AddSaturating(Clock::time_point from, std::chrono::milliseconds d) {
  if (d <= std::chrono::milliseconds::zero()) return from;
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - from);
  if (d >= room) return Clock::time_point::max();
  return from + d;
}

// The time left until `until`, rounded up, for WaitExit: zero once it has
// passed, and at most a day (WaitExit adds it to the clock).
std::chrono::milliseconds Left(Clock::time_point until) {
  constexpr std::chrono::milliseconds kMost = std::chrono::hours{24};
  const Clock::time_point now = Clock::now();
  if (until <= now) return std::chrono::milliseconds::zero();
  if (until - now >= kMost) return kMost;
  return std::chrono::ceil<std::chrono::milliseconds>(until - now);
}

// `line` without its line feed, for the traffic callback.
std::string_view WithoutLineFeed(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::string FormatDuration(std::chrono::milliseconds d) {
  const int64_t count = d.count();
  // The magnitude in unsigned arithmetic, so that the most negative count
  // has one too.
  const uint64_t magnitude =
      count < 0 ? uint64_t{0} - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  std::string text = count < 0 ? "-" : "";
  if (magnitude < 1000) return text + std::to_string(magnitude) + "ms";
  text += std::to_string(magnitude / 1000);
  if (uint64_t millis = magnitude % 1000) {
    char frac[8];
    snprintf(frac, sizeof frac, ".%03u", static_cast<unsigned>(millis));
    std::string_view f(frac);
    while (f.back() == '0') f.remove_suffix(1);
    text += f;
  }
  return text + "s";
}

Error NewGTPSession(std::string_view command_line, const SessionOptions& options,
                    std::shared_ptr<GTPSession>* session) {
  std::shared_ptr<gtpcommand::CMDClient> client;
  gtpcommand::ClientOptions client_options = options.client;
  client_options.max_line = options.max_line;
  Error err = gtpcommand::NewCMDClientString(command_line, client_options, &client);
  if (!err.ok()) return err;
  std::shared_ptr<GTPSession> s(new GTPSession(client, options));
  err = client->Build(s);
  if (!err.ok()) {
    // Without its readers the client is good only for Close; the session's
    // destructor ends the engine.
    return err;
  }
  *session = std::move(s);
  return Error();
}

GTPSession::GTPSession(std::shared_ptr<gtpcommand::CMDClient> client,
                       const SessionOptions& options)
    : client_(std::move(client)),
      options_(options),
      answers_(std::make_unique<AnswerReader>(options.err_keep_bytes, options.max_line)) {}

GTPSession::~GTPSession() { End(); }

pid_t GTPSession::pid() const { return client_->pid(); }

std::string GTPSession::StderrTail() {
  std::lock_guard<std::mutex> lock(mu_);
  return answers_->StderrTail();
}

double GTPSession::Version() {
  std::lock_guard<std::mutex> lock(mu_);
  return answers_->Version();
}

void GTPSession::noteTraffic(char stream, std::string_view line) {
  if (options_.traffic) options_.traffic(stream, line);
}

Reply GTPSession::Send(std::string_view command, std::chrono::milliseconds deadline) {
  Reply reply;
  if (!startCommand(command, deadline, &reply)) return reply;
  return waitReply();
}

bool GTPSession::startCommand(std::string_view command, std::chrono::milliseconds deadline,
                              Reply* reply) {
  reply->Command = std::string(command);
  // Refused before anything is armed: such a command never reaches the
  // engine, so there is no answer to wait for.
  if (Error refused = gtpcommand::CheckCommand(command); !refused.ok()) {
    reply->Status = ReplyStatus::kWriteFailed;
    reply->Text = refused.text();
    return false;
  }
  int64_t id = 0;
  Clock::time_point until;
  Clock::time_point armed;
  {
    std::unique_lock<std::mutex> lock(mu_);
    if (exit_seen_) {
      reply->Status = ReplyStatus::kEngineEnded;
      reply->Text = exit_description_;
      return false;
    }
    if (ending_) {
      lock.unlock();
      reply->Status = ReplyStatus::kEngineEnded;
      reply->Text = waitReaped();
      return false;
    }
    // Nothing can answer any more: the command is not written.
    if (answers_->output_ended()) {
      reply->Status = ReplyStatus::kOutputEnded;
      reply->Text = std::string(kOutputEndedText);
      return false;
    }
    id = answers_->NextId();
    // Armed before the write: an engine may answer before PostCommand
    // returns.
    armed = Clock::now();
    answers_->Arm(id, command, armed);
    // Zero: no limit. Negative: it has passed already.
    deadline_ = deadline;
    until_ = DeadlineAt(armed, deadline);
    until = until_;
  }
  const std::string line = std::to_string(id) + " " + std::string(command);
  noteTraffic('>', line);
  bool started = false;
  Error err = client_->PostCommand(line, until, &started);
  if (err.ok()) return true;

  bool ending = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The exit line (or the end of the output) may have ended the command
    // meanwhile.
    if (answers_->Done()) {
      *reply = answers_->TakeReply();
      reply->Elapsed = {};
      return false;
    }
    if (err.text() == gtpcommand::kWriteTimeout && answers_->Waiting()) {
      // The engine did not take the line in time. When part of it went
      // out, the engine may still read it whole (the link finishes it) and
      // answer late: that answer is owed, like any timed-out command's.
      *reply = answers_->TimeOut(started, deadline_, Clock::now());
      return false;
    }
    if (answers_->Waiting()) answers_->Forget();
    ending = ending_;
  }
  // End, in another thread, closed the engine's input under the write: the
  // engine's end is the answer, and End sees to it that it comes.
  if (ending) {
    reply->Status = ReplyStatus::kEngineEnded;
    reply->Text = waitReaped();
    return false;
  }
  // The link waits a little for the end of an engine that broke the pipe;
  // once it has been reaped, its end is what went wrong.
  std::string description;
  if (client_->WaitExit(std::chrono::milliseconds{0}, &description)) {
    reply->Status = ReplyStatus::kEngineEnded;
    reply->Text = std::move(description);
  } else {
    reply->Status = ReplyStatus::kWriteFailed;
    reply->Text = err.text();
  }
  return false;
}

Reply GTPSession::waitReply() {
  std::unique_lock<std::mutex> lock(mu_);
  const auto done = [this] { return answers_->Done(); };
  if (until_ == Clock::time_point::max()) {
    done_cv_.wait(lock, done);
  } else if (!done_cv_.wait_until(lock, until_, done)) {
    return answers_->TimeOut(/*owed=*/true, deadline_, Clock::now());
  }
  return answers_->TakeReply();
}

void GTPSession::StdErr(std::string_view line) {
  noteTraffic('!', WithoutLineFeed(line));
  std::lock_guard<std::mutex> lock(mu_);
  answers_->TakeErr(line);
}

void GTPSession::LineCut(bool is_stdout) {
  std::string note;
  {
    std::lock_guard<std::mutex> lock(mu_);
    note = answers_->CutNote();
  }
  noteTraffic(is_stdout ? '<' : '!', note);
}

void GTPSession::OutputEnded() {
  bool completed = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    completed = answers_->OutputEnded(Clock::now());
  }
  if (completed) done_cv_.notify_all();
}

void GTPSession::StdOut(std::string_view line) {
  const bool exit_line = line.empty() || line.back() != '\n';
  if (!exit_line) noteTraffic('<', WithoutLineFeed(line));
  bool completed = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (exit_line) {
      // The link's exit line, the only line without a line feed: "? " and
      // the exit description. An answer cut short by the end is no answer.
      exit_seen_ = true;
      exit_description_ = std::string(line.substr(line.starts_with("? ") ? 2 : 0));
      completed = answers_->EngineEnded(exit_description_, Clock::now());
    } else {
      line.remove_suffix(1);
      completed = answers_->TakeLine(line, Clock::now());
    }
  }
  // Notified once the lock is free, so that the woken caller does not at
  // once block on it again.
  if (completed) done_cv_.notify_all();
}

bool GTPSession::Ended() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (exit_seen_) return true;
  }
  return client_->WaitExit(std::chrono::milliseconds{0}, nullptr);
}

std::string GTPSession::waitReaped() {
  std::string description;
  while (!client_->WaitExit(kReapRound, &description)) {
  }
  return description;
}

std::string GTPSession::End() {
  std::lock_guard<std::mutex> end_lock(end_mu_);
  if (end_done_) return end_text_;
  const Clock::time_point quit_until = AddSaturating(Clock::now(), options_.quit_grace);
  std::string description;
  if (!client_->WaitExit(std::chrono::milliseconds{0}, &description)) {
    int64_t id = 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ending_ = true;
      id = answers_->NextId();
    }
    // A failed write means the engine is already going, or does not read;
    // the waits below tell. The quit is not written behind another
    // thread's write (that engine is not reading), and its own write ends
    // with the grace. Closing the input as well ends an engine that stops
    // at the end of its input but does not know "quit", and wakes a write
    // under way in another thread.
    const std::string quit = std::to_string(id) + " quit";
    if (client_->PostCommandIfIdle(quit, quit_until).ok()) noteTraffic('>', quit);
    client_->Close();
    if (!client_->WaitExit(Left(quit_until), &description)) {
      client_->Kill(SIGTERM);
      if (!client_->WaitExit(Left(AddSaturating(Clock::now(), options_.term_grace)),
                             &description)) {
        client_->Kill(SIGKILL);
        description = waitReaped();
      }
    }
  }
  client_->Close();
  end_done_ = true;
  end_text_ = description;
  return description;
}

}  // namespace botwire
