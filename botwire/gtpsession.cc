#include "botwire/gtpsession.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "botwire/gtpanswer.h"
#include "textutil/number.h"
#include "textutil/unicode.h"

namespace botwire {

using gtpcommand::Error;

namespace {

using Clock = std::chrono::steady_clock;

// How long a wait for the reaping lasts, round after round: once SIGKILL
// has gone out (a process stuck in the kernel takes its time), there is
// nothing left to send.
constexpr std::chrono::hours kReapRound{1};

// Whether the first word of `command` is `name`.
bool FirstWordIs(std::string_view command, std::string_view name) {
  std::vector<std::string_view> words = textutil::SplitFields(command);
  return !words.empty() && words[0] == name;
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
  Error err = gtpcommand::NewCMDClientString(command_line, options.client, &client);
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
    : client_(std::move(client)), options_(options) {}

GTPSession::~GTPSession() { End(); }

pid_t GTPSession::pid() const { return client_->pid(); }

Reply GTPSession::Send(std::string_view command, std::chrono::milliseconds deadline) {
  Reply reply;
  if (!startCommand(command, &reply)) return reply;
  return waitReply(deadline);
}

bool GTPSession::startCommand(std::string_view command, Reply* reply) {
  reply->Command = std::string(command);
  // Refused before anything is armed: such a command never reaches the
  // engine, so there is no answer to wait for.
  if (Error refused = gtpcommand::CheckCommand(command); !refused.ok()) {
    reply->Status = ReplyStatus::kWriteFailed;
    reply->Text = refused.text();
    return false;
  }
  int64_t id = 0;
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
    id = next_id_++;
    // Armed before the write: an engine may answer before PostCommand
    // returns.
    pending_id_ = id;
    pending_done_ = false;
    pending_ = Reply();
    pending_.Command = reply->Command;
    written_ = Clock::now();
  }
  Error err = client_->PostCommand(std::to_string(id) + " " + std::string(command));
  if (err.ok()) return true;

  bool ending = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The exit line may have ended the command meanwhile.
    if (pending_done_) {
      *reply = std::move(pending_);
      pending_done_ = false;
      reply->Elapsed = {};
      return false;
    }
    if (pending_id_ == id) pending_id_ = 0;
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

Reply GTPSession::waitReply(std::chrono::milliseconds deadline) {
  std::unique_lock<std::mutex> lock(mu_);
  const auto done = [this] { return pending_done_; };
  bool limited = deadline.count() != 0;
  Clock::time_point until;
  if (limited) {
    // A deadline beyond what the clock can hold is no limit; a negative
    // one has passed already.
    const auto room =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - written_);
    if (deadline >= room) {
      limited = false;
    } else {
      until = written_ + std::max(deadline, std::chrono::milliseconds{0});
    }
  }
  if (!limited) {
    done_cv_.wait(lock, done);
  } else if (!done_cv_.wait_until(lock, until, done)) {
    // Timed out: from now on the command's answer, whole or the rest of
    // it, belongs to nobody.
    if (reading_ == Reading::kOwned) {
      reading_ = Reading::kDropped;
    } else {
      owed_.push_back(pending_id_);
    }
    pending_id_ = 0;
    Reply reply = std::move(pending_);
    reply.Status = ReplyStatus::kTimeout;
    reply.Text = "timeout after " + FormatDuration(deadline);
    reply.Elapsed = Clock::now() - written_;
    return reply;
  }
  pending_done_ = false;
  return std::move(pending_);
}

void GTPSession::complete(ReplyStatus status, std::string text) {
  pending_.Status = status;
  pending_.Text = std::move(text);
  pending_.Elapsed = Clock::now() - written_;
  if (status == ReplyStatus::kOk && FirstWordIs(pending_.Command, "version")) {
    version_ = pending_.Text;
  }
  pending_id_ = 0;
  pending_done_ = true;
}

void GTPSession::StdErr(std::string_view line) {
  std::lock_guard<std::mutex> lock(mu_);
  if (pending_id_ != 0) pending_.ErrOut.append(line);
}

void GTPSession::StdOut(std::string_view line) {
  bool completed = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (line.empty() || line.back() != '\n') {
      // The link's exit line, the only line without a line feed: "? " and
      // the exit description. An answer cut short by the end is no answer.
      exit_seen_ = true;
      exit_description_ = std::string(line.substr(line.starts_with("? ") ? 2 : 0));
      reading_ = Reading::kOutside;
      if (pending_id_ != 0) {
        complete(ReplyStatus::kEngineEnded, exit_description_);
        completed = true;
      }
    } else {
      line.remove_suffix(1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      completed = takeLine(line);
    }
  }
  // Notified once the lock is free, so that the woken caller does not at
  // once block on it again.
  if (completed) done_cv_.notify_all();
}

bool GTPSession::takeLine(std::string_view line) {
  if (reading_ == Reading::kOutside) {
    AnswerHeader header;
    if (!ParseAnswerHeader(line, &header)) return false;  // not part of an answer
    bool owned = false;
    if (header.HasId) {
      owned = pending_id_ != 0 && header.Id == pending_id_;
      // Answers come in order: no command older than this one will still
      // be answered.
      std::erase_if(owed_, [&](int64_t id) { return id <= header.Id; });
    } else if (!owed_.empty()) {
      owed_.pop_front();  // the late answer of the oldest timed-out command
    } else {
      owned = pending_id_ != 0;
    }
    reading_ = owned ? Reading::kOwned : Reading::kDropped;
    if (owned) {
      pending_.Status = header.Success ? ReplyStatus::kOk : ReplyStatus::kFailure;
      pending_.Text = std::string(header.Text);
    }
    return false;
  }
  if (!line.empty()) {
    if (reading_ == Reading::kOwned) {
      pending_.Text.push_back('\n');
      pending_.Text.append(line);
    }
    return false;
  }
  const bool owned = reading_ == Reading::kOwned;
  reading_ = Reading::kOutside;
  if (!owned) return false;
  complete(pending_.Status, std::move(pending_.Text));
  return true;
}

Error GTPSession::Start(std::string_view command) {
  Reply reply;
  if (!startCommand(command, &reply)) return Error::Failure(reply.Text);
  return Error();
}

Error GTPSession::Result(std::string_view command, gtpcommand::Result* out) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (pending_id_ == 0 && !pending_done_) {
      *out = gtpcommand::Result{std::string(command), "", ""};
      return Error::Failure("no command pending");
    }
  }
  Reply reply = waitReply({});
  const bool ok = reply.Status == ReplyStatus::kOk;
  *out = gtpcommand::Result{std::string(command), ok ? reply.Text : "", std::move(reply.ErrOut)};
  if (ok) return Error();
  return Error::Failure(std::move(reply.Text));
}

double GTPSession::Version() {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mu_);
    text = version_;
  }
  double value = 0;
  if (textutil::ParseFloat64(text, &value) != textutil::NumberStatus::kOk) return 0;
  return value;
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
  std::string description;
  if (!client_->WaitExit(std::chrono::milliseconds{0}, &description)) {
    int64_t id = 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ending_ = true;
      id = next_id_++;
    }
    // A failed write means the engine is already going; the waits below
    // tell. Closing its input as well ends an engine that stops at the end
    // of its input but does not know "quit".
    (void)client_->PostCommand(std::to_string(id) + " quit");
    client_->Close();
    if (!client_->WaitExit(options_.quit_grace, &description)) {
      client_->Kill(SIGTERM);
      if (!client_->WaitExit(options_.term_grace, &description)) {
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
