#include "botwire/gtpsession.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "botwire/gtpanswer.h"
#include "textutil/number.h"
#include "textutil/unicode.h"

namespace botwire {

namespace {

using Clock = std::chrono::steady_clock;

// How long a wait for the reaping lasts, round after round: once SIGKILL
// has gone out (a process stuck in the kernel takes its time), there is
// nothing left to send.
constexpr std::chrono::hours kReapRound{1};

// A standard-error line in StderrTail is cut at max_line, or at this many
// bytes when there is no max_line.
constexpr size_t kTailLineDefault = 4096;

// The longest piece of an unreadable line that its reply's text quotes.
constexpr size_t kQuoteBytes = 64;

constexpr std::string_view kOutputEndedText = "standard output ended";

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

// `line` in double quotes for an error text: its first kQuoteBytes bytes,
// quotes, backslashes and bytes outside printable ASCII escaped, and "..."
// when it was longer.
std::string Quote(std::string_view line) {
  std::string out = "\"";
  for (unsigned char c : line.substr(0, kQuoteBytes)) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out += "\"";
  if (line.size() > kQuoteBytes) out += "...";
  return out;
}

// `line` without its line feed, for the traffic callback.
std::string_view WithoutLineFeed(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return line;
}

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
    : client_(std::move(client)), options_(options) {}

GTPSession::~GTPSession() { End(); }

pid_t GTPSession::pid() const { return client_->pid(); }

std::string GTPSession::StderrTail() {
  std::lock_guard<std::mutex> lock(mu_);
  std::string text;
  const size_t first = (tail_next_ + kTailLines - tail_count_) % kTailLines;
  for (size_t i = 0; i < tail_count_; ++i) text += tail_[(first + i) % kTailLines];
  return text;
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
    if (output_ended_) {
      reply->Status = ReplyStatus::kOutputEnded;
      reply->Text = std::string(kOutputEndedText);
      return false;
    }
    id = next_id_++;
    // Armed before the write: an engine may answer before PostCommand
    // returns.
    pending_id_ = id;
    pending_done_ = false;
    pending_ = Reply();
    pending_.Command = reply->Command;
    err_cut_ = false;
    written_ = Clock::now();
    // Zero: no limit. Negative: it has passed already.
    deadline_ = deadline;
    until_ = deadline.count() == 0 ? Clock::time_point::max()
             : deadline.count() < 0 ? written_
                                    : AddSaturating(written_, deadline);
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
    if (pending_done_) {
      *reply = std::move(pending_);
      pending_done_ = false;
      reply->Elapsed = {};
      return false;
    }
    if (err.text() == gtpcommand::kWriteTimeout && pending_id_ == id) {
      // The engine did not take the line in time. When part of it went
      // out, the engine may still read it whole (the link finishes it) and
      // answer late: that answer is owed, like any timed-out command's.
      timeOut(started);
      *reply = std::move(pending_);
      reply->Status = ReplyStatus::kTimeout;
      reply->Text = "timeout after " + FormatDuration(deadline_);
      reply->Elapsed = Clock::now() - written_;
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

void GTPSession::timeOut(bool owed) {
  // From now on the command's answer, whole or the rest of it, belongs to
  // nobody.
  if (reading_ == Reading::kOwned) {
    reading_ = Reading::kDropped;
  } else if (owed) {
    owed_.push_back(pending_id_);
  }
  pending_id_ = 0;
}

Reply GTPSession::waitReply() {
  std::unique_lock<std::mutex> lock(mu_);
  const auto done = [this] { return pending_done_; };
  if (until_ == Clock::time_point::max()) {
    done_cv_.wait(lock, done);
  } else if (!done_cv_.wait_until(lock, until_, done)) {
    timeOut(/*owed=*/true);
    Reply reply = std::move(pending_);
    reply.Status = ReplyStatus::kTimeout;
    reply.Text = "timeout after " + FormatDuration(deadline_);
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
  noteTraffic('!', WithoutLineFeed(line));
  std::lock_guard<std::mutex> lock(mu_);
  // The oldest slot is reused: its buffer keeps its capacity, so that a
  // stream of analysis costs no allocation here.
  const size_t tail_cut = options_.max_line != 0 ? options_.max_line : kTailLineDefault;
  std::string& slot = tail_[tail_next_];
  if (line.size() > tail_cut + 1) {
    slot.assign(line.substr(0, tail_cut));
    slot.push_back('\n');
  } else {
    slot.assign(line);
  }
  tail_next_ = (tail_next_ + 1) % kTailLines;
  tail_count_ = std::min(tail_count_ + 1, kTailLines);
  if (pending_id_ == 0 || err_cut_) return;
  const size_t keep = options_.err_keep_bytes;
  if (keep != 0 && line.size() > keep - std::min(keep, pending_.ErrOut.size())) {
    // Whole lines only: this one and all after it are dropped.
    err_cut_ = true;
    pending_.ErrOut += "[standard error cut at " + std::to_string(keep) + " bytes]\n";
    return;
  }
  pending_.ErrOut.append(line);
}

void GTPSession::LineCut(bool is_stdout) {
  noteTraffic(is_stdout ? '<' : '!',
              "[line cut at " + std::to_string(options_.max_line) + " bytes]");
}

void GTPSession::OutputEnded() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    output_ended_ = true;
    reading_ = Reading::kOutside;
    if (pending_id_ == 0) return;
    complete(ReplyStatus::kOutputEnded, std::string(kOutputEndedText));
  }
  done_cv_.notify_all();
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
    const AnswerLine kind = ParseAnswerHeader(line, &header);
    if (kind == AnswerLine::kNone) return false;  // not part of an answer
    if (kind == AnswerLine::kUnreadable) {
      // Whose answer this is cannot be told; the rest of it goes with it.
      reading_ = Reading::kDropped;
      if (pending_id_ == 0) return false;
      complete(ReplyStatus::kBadAnswer, "unreadable answer " + Quote(line));
      return true;
    }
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
  const Clock::time_point quit_until = AddSaturating(Clock::now(), options_.quit_grace);
  std::string description;
  if (!client_->WaitExit(std::chrono::milliseconds{0}, &description)) {
    int64_t id = 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ending_ = true;
      id = next_id_++;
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
