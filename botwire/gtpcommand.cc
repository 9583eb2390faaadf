#include "botwire/gtpcommand.h"

#include <re2/re2.h>

#include <algorithm>
#include <utility>

#include "base/fdio.h"
#include "textutil/byte_regex.h"
#include "textutil/number.h"
#include "textutil/unicode.h"
#include "textutil/utf8.h"

namespace botwire {

namespace {

// The answer: a mark, the rest of its line, and the line feeds after it.
// Compiled once, in Latin-1 mode so that "." takes any byte but a line feed,
// and never destroyed (readers may still run while the process ends).
const RE2& AnswerRegex() {
  static const RE2& re = textutil::KeepRegex(R"re(([=?]).*\n*)re");
  return re;
}

// Where the body of `match` starts: after its first two characters.
// Characters are UTF-8 code points; a byte outside valid UTF-8 is one
// character. Sets *clean when no character of the body but the last is
// such a byte, so that the body is the plain rest of the match.
size_t BodyStart(std::string_view match, bool* clean) {
  size_t i = 0;
  for (int index = 0; index < 2 && i < match.size(); ++index) {
    i += textutil::DecodeRune(match.substr(i)).size;
  }
  *clean = true;
  for (size_t j = i; j < match.size();) {
    textutil::Rune r = textutil::DecodeRune(match.substr(j));
    if (j + r.size >= match.size()) break;
    if (!r.valid) {
      *clean = false;
      break;
    }
    j += r.size;
  }
  return std::min(i, match.size());
}

// The match from its third character on. Characters are UTF-8 code points;
// a byte outside valid UTF-8 is one character and reads as U+FFFD, except
// for the last character, which is kept as the raw rest of the match.
std::string BodyOf(std::string_view match) {
  std::string body;
  size_t index = 0;
  size_t i = 0;
  while (i < match.size()) {
    textutil::Rune r = textutil::DecodeRune(match.substr(i));
    if (i + r.size >= match.size()) {
      if (index >= 2) body.append(match.substr(i));
      break;
    }
    if (index >= 2) {
      if (r.valid) {
        body.append(match.substr(i, r.size));
      } else {
        textutil::AppendRune(&body, textutil::kReplacementChar);
      }
    }
    ++index;
    i += r.size;
  }
  return body;
}

}  // namespace

GTPCommand::GTPCommand(std::shared_ptr<gtpcommand::CMDClient> client)
    : cmdClient(std::move(client)) {}

Error NewGTPCommand(std::shared_ptr<gtpcommand::CMDClient> client,
                    std::shared_ptr<GTPCommand>* exchange) {
  std::shared_ptr<GTPCommand> made(new GTPCommand(std::move(client)));
  if (made->cmdClient) {
    Error built = made->cmdClient->Build(made);
    if (!built.ok()) return built;
  }
  gtpcommand::Result result;
  Error err = made->SendCMD("version", &result);
  made->version = err.ok() ? std::move(result.Result) : "0";
  *exchange = std::move(made);
  return Error();
}

Error GTPCommand::SendCMD(std::string_view command, gtpcommand::Result* out) {
  // A text the link would refuse is not shown as sent either.
  Error err = gtpcommand::CheckCommand(command);
  if (err.ok()) {
    logOut("send", command);
    err = Start(command);
  }
  if (!err.ok()) {
    *out = gtpcommand::Result{std::string(command), "", ""};
    return err;
  }
  return Result(command, out);
}

Error GTPCommand::GenMove(std::string_view color, gtpcommand::Result* out) {
  return SendCMD("genmove " + textutil::ToUpper(color), out);
}

Error GTPCommand::Move(std::string_view color, std::string_view vertex,
                       gtpcommand::Result* out) {
  std::string command = "play " + textutil::ToUpper(color);
  command += ' ';
  command += vertex;
  return SendCMD(command, out);
}

Error GTPCommand::ClearBoard(gtpcommand::Result* out) { return SendCMD("clear_board", out); }

void GTPCommand::ShowLog() { showLog.store(true, std::memory_order_relaxed); }

Error GTPCommand::Start(std::string_view command) {
  {
    MutexLock lock(&mu_);
    errSB.Clear();
    outSB.clear();
    answered = false;
    // Once the engine's output has ended, no answer can come: the command
    // is not written (an engine that no longer reads could hold the write
    // for good), and it fails as a write does.
    if (outputEnded) {
      wait = Signal::kFired;
      return Error::Failure(std::string(kOutputEndedText));
    }
    wait = Signal::kArmed;
  }
  if (!cmdClient) return Error::Failure("no engine link");
  return cmdClient->PostCommand(command);
}

Error GTPCommand::Result(std::string_view command, gtpcommand::Result* out) {
  MutexLock lock(&mu_);
  // The wait releases the lock while it blocks.
  fired_cv_.Wait(&mu_, [this] { return wait == Signal::kFired; });
  std::string answer;
  // A signal fired without an answer line was fired by the end of the
  // output.
  Error err = answered ? parseCommand(&answer) : Error::Failure(std::string(kOutputEndedText));
  *out = gtpcommand::Result{std::string(command), std::move(answer), errSB.Take()};
  return err;
}

void GTPCommand::StdOut(std::string_view line) { receive(line, nullptr); }

void GTPCommand::StdOutOwned(std::string&& line) { receive(line, &line); }

void GTPCommand::receive(std::string_view line, std::string* owned) {
  // Idle (no command yet, or answered): the line is dropped. The blank
  // line that follows every answer comes while the caller takes the lock
  // to read it; dropping it here keeps the two from meeting on the lock.
  if (wait.load(std::memory_order_acquire) != Signal::kArmed) return;
  {
    MutexLock lock(&mu_);
    if (wait != Signal::kArmed) return;
    logOut("receive", line);
    const bool answer = line.find_first_of("=?") != std::string_view::npos;
    // The usual case of a long line, the answer line alone: its buffer is
    // kept as it is.
    if (owned != nullptr && outSB.empty()) {
      outSB = std::move(*owned);
    } else {
      outSB.append(line);
    }
    if (!answer) return;
    answered = true;
    wait = Signal::kFired;
  }
  // Notified once the lock is free, so that the woken caller does not at
  // once block on it again. This object outlives the call (whoever calls
  // it holds it), so the condition variable is still there.
  fired_cv_.SignalAll();
}

void GTPCommand::OutputEnded() {
  {
    MutexLock lock(&mu_);
    outputEnded = true;
    if (wait != Signal::kArmed) return;
    wait = Signal::kFired;
  }
  fired_cv_.SignalAll();
}

void GTPCommand::StdErr(std::string_view line) {
  if (wait.load(std::memory_order_acquire) != Signal::kArmed) return;
  MutexLock lock(&mu_);
  if (wait != Signal::kArmed) return;
  errSB.Append(line);
}

double GTPCommand::Version() {
  double value = 0;
  if (textutil::ParseFloat64(version, &value) != textutil::NumberStatus::kOk) return 0;
  return value;
}

Error GTPCommand::parseCommand(std::string* answer) {
  answer->clear();
  re2::StringPiece text(outSB.data(), outSB.size());
  re2::StringPiece groups[2];
  if (!AnswerRegex().Match(text, 0, text.size(), RE2::UNANCHORED, groups, 2)) {
    return Error::Failure("ERROR: Unrecognized answer: ");
  }
  std::string_view match(groups[0].data(), groups[0].size());
  const bool ok = groups[1] == "=";
  bool clean = false;
  const size_t start = BodyStart(match, &clean);
  if (!clean) {
    std::string body = BodyOf(match);
    outSB.clear();
    if (!ok) return Error::Failure(std::move(body));
    *answer = std::string(textutil::TrimSpace(body));
    return Error();
  }
  // The body is a plain stretch of outSB: cut it out in place, so that a
  // long answer is never held twice.
  std::string_view body = match.substr(start);
  if (ok) body = textutil::TrimSpace(body);
  const size_t begin = static_cast<size_t>(body.data() - outSB.data());
  const size_t length = body.size();
  outSB.erase(begin + length);
  outSB.erase(0, begin);
  std::string cut = std::move(outSB);
  outSB.clear();
  if (!ok) return Error::Failure(std::move(cut));
  *answer = std::move(cut);
  return Error();
}

void GTPCommand::logOut(std::string_view label, std::string_view text) {
  if (!showLog.load(std::memory_order_relaxed)) return;
  // One write for the whole line, from its pieces (a received line may be
  // long); a failure of standard output is not this exchange's to report.
  botwire::WriteLine(1, {green, label, ":", reset, text, "\n"});
}

}  // namespace botwire
