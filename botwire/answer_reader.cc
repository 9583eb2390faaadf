#include "botwire/answer_reader.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "botwire/gtpanswer.h"
#include "textutil/number.h"
#include "textutil/unicode.h"

namespace botwire {

namespace {

// A standard-error line in the tail is cut at max_line, or at this many
// bytes when there is no max_line.
constexpr size_t kTailLineDefault = 4096;

// The longest piece of an unreadable line that its reply's text quotes.
constexpr size_t kQuoteBytes = 64;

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

// Whether the first word of `command` is `name`.
bool FirstWordIs(std::string_view command, std::string_view name) {
  std::vector<std::string_view> words = textutil::SplitFields(command);
  return !words.empty() && words[0] == name;
}

}  // namespace

std::chrono::steady_clock::time_point DeadlineAt(std::chrono::steady_clock::time_point armed,
                                                 std::chrono::milliseconds deadline) {
  using Clock = std::chrono::steady_clock;
  if (deadline.count() == 0) return Clock::time_point::max();
  if (deadline.count() < 0) return armed;
  const auto room =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - armed);
  if (deadline >= room) return Clock::time_point::max();
  return armed + deadline;
}

AnswerReader::AnswerReader(const SessionOptions& options)
    : err_keep_bytes_(options.err_keep_bytes != 0 ? options.err_keep_bytes
                                                  : options.max_answer_bytes),
      tail_cut_(options.max_line != 0 ? options.max_line : kTailLineDefault),
      line_limit_(LinkLineLimit(options)),
      max_answer_bytes_(options.max_answer_bytes) {}

void AnswerReader::Arm(int64_t id, std::string_view command, Clock::time_point since) {
  pending_id_ = id;
  done_ = false;
  pending_ = Reply();
  pending_.Command = std::string(command);
  err_cut_ = false;
  answer_bytes_ = 0;
  too_long_ = false;
  since_ = since;
}

Reply AnswerReader::TakeReply() {
  done_ = false;
  too_long_ = false;
  return std::move(pending_);
}

Reply AnswerReader::GiveUp(bool owed, Clock::time_point now) {
  // From now on the command's answer, whole or the rest of it, belongs to
  // nobody.
  if (reading_ == Reading::kOwned) {
    reading_ = Reading::kDropped;
  } else if (owed) {
    owed_.push_back(pending_id_);
  }
  pending_id_ = 0;
  Reply reply = std::move(pending_);
  reply.Elapsed = now - since_;
  return reply;
}

Reply AnswerReader::TimeOut(bool owed, std::chrono::milliseconds deadline,
                            Clock::time_point now) {
  Reply reply = GiveUp(owed, now);
  reply.Status = ReplyStatus::kTimeout;
  reply.Text = "timeout after " + FormatDuration(deadline);
  return reply;
}

void AnswerReader::complete(ReplyStatus status, std::string text, Clock::time_point now) {
  pending_.Status = status;
  pending_.Text = std::move(text);
  pending_.Elapsed = now - since_;
  if (status == ReplyStatus::kOk && FirstWordIs(pending_.Command, "version")) {
    version_ = pending_.Text;
  }
  pending_id_ = 0;
  done_ = true;
}

void AnswerReader::TakeErr(std::string_view line) {
  // The oldest slot is reused: its buffer keeps its capacity, so that a
  // stream of analysis costs no allocation here.
  const size_t tail_cut = tail_cut_;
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
  const size_t keep = err_keep_bytes_;
  if (keep != 0 && line.size() > keep - std::min(keep, pending_.ErrOut.size())) {
    // Whole lines only: this one and all after it are dropped.
    err_cut_ = true;
    pending_.ErrOut += "[standard error cut at " + std::to_string(keep) + " bytes]\n";
    return;
  }
  pending_.ErrOut.append(line);
}

bool AnswerReader::OutputEnded(Clock::time_point now) {
  output_ended_ = true;
  reading_ = Reading::kOutside;
  if (pending_id_ == 0) return false;
  complete(ReplyStatus::kOutputEnded, std::string(kOutputEndedText), now);
  return true;
}

bool AnswerReader::EngineEnded(const std::string& description, Clock::time_point now) {
  reading_ = Reading::kOutside;
  if (pending_id_ == 0) return false;
  complete(ReplyStatus::kEngineEnded, description, now);
  return true;
}

bool AnswerReader::count(size_t bytes, Clock::time_point now) {
  if (pending_id_ == 0 || max_answer_bytes_ == 0) return true;
  if (bytes <= max_answer_bytes_ - std::min(answer_bytes_, max_answer_bytes_)) {
    answer_bytes_ += bytes;
    return true;
  }
  // What the engine writes from here on cannot be told from the answers
  // that follow: the engine is ended (by the session), and until then the
  // rest of the answer goes with it.
  if (reading_ == Reading::kOwned) reading_ = Reading::kDropped;
  too_long_ = true;
  complete(ReplyStatus::kBadAnswer, std::string(kAnswerTooLongText), now);
  return false;
}

bool AnswerReader::TakeCutRest(size_t bytes, Clock::time_point now) {
  return !count(bytes, now);
}

bool AnswerReader::TakeLine(std::string_view line, Clock::time_point now) {
  if (!count(line.size() + 1, now)) return true;
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (reading_ == Reading::kOutside) {
    AnswerHeader header;
    const AnswerLine kind = ParseAnswerHeader(line, &header);
    if (kind == AnswerLine::kNone) return false;  // not part of an answer
    if (kind == AnswerLine::kUnreadable) {
      // Whose answer this is cannot be told; the rest of it goes with it.
      reading_ = Reading::kDropped;
      if (pending_id_ == 0) return false;
      complete(ReplyStatus::kBadAnswer, "unreadable answer " + Quote(line), now);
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
  complete(pending_.Status, std::move(pending_.Text), now);
  return true;
}

std::string AnswerReader::StderrTail() const {
  std::string text;
  const size_t first = (tail_next_ + kTailLines - tail_count_) % kTailLines;
  for (size_t i = 0; i < tail_count_; ++i) text += tail_[(first + i) % kTailLines];
  return text;
}

double AnswerReader::Version() const {
  double value = 0;
  if (textutil::ParseFloat64(version_, &value) != textutil::NumberStatus::kOk) return 0;
  return value;
}

std::string AnswerReader::CutNote() const {
  return "[line cut at " + std::to_string(line_limit_) + " bytes]";
}

}  // namespace botwire
