#include "botwire/gtpcommand.h"

#include <re2/re2.h>

#include <utility>

#include "botwire/gtpcommand/fdio.h"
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

std::shared_ptr<GTPCommand> NewGTPCommand(std::shared_ptr<gtpcommand::CMDClient> client) {
  std::shared_ptr<GTPCommand> exchange(new GTPCommand(std::move(client)));
  if (exchange->cmdClient) exchange->cmdClient->Build(exchange);
  gtpcommand::Result result;
  Error err = exchange->SendCMD("version", &result);
  exchange->version = err.ok() ? result.Result : "0";
  return exchange;
}

Error GTPCommand::SendCMD(std::string_view command, gtpcommand::Result* out) {
  logOut("send", command);
  Error err = Start(command);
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
    std::lock_guard<std::mutex> lock(mu_);
    errSB.clear();
    outSB.clear();
    wait = Signal::kArmed;
  }
  if (!cmdClient) return Error::Failure("no engine link");
  return cmdClient->PostCommand(command);
}

Error GTPCommand::Result(std::string_view command, gtpcommand::Result* out) {
  std::unique_lock<std::mutex> lock(mu_);
  // The wait releases the lock while it blocks.
  fired_cv_.wait(lock, [this] { return wait == Signal::kFired; });
  std::string answer;
  Error err = parseCommand(&answer);
  *out = gtpcommand::Result{std::string(command), std::move(answer), errSB};
  return err;
}

void GTPCommand::StdOut(std::string_view line) {
  // Idle (no command yet, or answered): the line is dropped. The blank
  // line that follows every answer comes while the caller takes the lock
  // to read it; dropping it here keeps the two from meeting on the lock.
  if (wait.load(std::memory_order_acquire) != Signal::kArmed) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (wait != Signal::kArmed) return;
    logOut("receive", line);
    outSB.append(line);
    if (line.find_first_of("=?") == std::string_view::npos) return;
    wait = Signal::kFired;
  }
  // Notified once the lock is free, so that the woken caller does not at
  // once block on it again. This object outlives the call (whoever calls
  // it holds it), so the condition variable is still there.
  fired_cv_.notify_all();
}

void GTPCommand::StdErr(std::string_view line) {
  if (wait.load(std::memory_order_acquire) != Signal::kArmed) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (wait != Signal::kArmed) return;
  errSB.append(line);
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
  std::string body = BodyOf(match);
  if (groups[1] == "=") {
    *answer = std::string(textutil::TrimSpace(body));
    return Error();
  }
  return Error::Failure(std::move(body));
}

void GTPCommand::logOut(std::string_view label, std::string_view text) {
  if (!showLog.load(std::memory_order_relaxed)) return;
  std::string line;
  line.reserve(green.size() + label.size() + 1 + reset.size() + text.size() + 1);
  line.append(green);
  line.append(label);
  line.push_back(':');
  line.append(reset);
  line.append(text);
  line.push_back('\n');
  // One write for the whole line; a failure of standard output is not this
  // exchange's to report.
  gtpcommand::WriteLine(1, line);
}

}  // namespace botwire
