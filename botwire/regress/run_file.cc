#include "botwire/regress/run_file.h"

#include <chrono>
#include <memory>

#include "base/error.h"
#include "base/file_read.h"
#include "botwire/gtpsession.h"
#include "botwire/regress/board_svg.h"
#include "botwire/regress/position.h"
#include "stonerec/util.h"

namespace botwire::regress {
namespace {

using Clock = std::chrono::steady_clock;

// What is kept of an engine's output, whatever it writes: the match's own
// limits. A line of either stream is cut at 16 KiB, far past any answer
// line a pattern judges; of standard error a reply keeps at most 4 KiB,
// and the runner reads none of it.
constexpr size_t kMaxEngineLine = 16 << 10;
constexpr size_t kErrKeepBytes = 4 << 10;

// A .tst file is text a person wrote: a few hundred kilobytes at most. The
// bound keeps a wrong argument (a device, a huge file) from eating memory.
constexpr size_t kMaxFileBytes = 64 << 20;

botwire::Error ReadTextFile(const std::string& path, std::string* text) {
  const botwire::Error err = botwire::ReadWholeFile(path, kMaxFileBytes, text);
  if (err.ok()) return err;
  return botwire::Error::Failure(err.code(), "cannot read " + path + ": " + err.text());
}

// "a/b.tst" gives "a" and "b.tst" gives "."; "/b.tst" needs its own case, as cutting at the slash
// would leave an empty name.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// One file's run: the engine of the moment and what a fresh one must hear.
class FileRun {
 public:
  FileRun(const std::string& path, const RunSettings& settings, supervise::LiveEngines* live)
      : settings_(settings), live_(live), position_(DirectoryOf(path)) {
    options_.client.working_directory = DirectoryOf(path);
    // A hung engine is ended after a short grace: the suite has more to run.
    options_.quit_grace = std::chrono::milliseconds(1000);
    options_.term_grace = std::chrono::milliseconds(1000);
    options_.max_line = kMaxEngineLine;
    options_.err_keep_bytes = kErrKeepBytes;
  }
  ~FileRun() { endEngine(); }

  void Run(const TstFile& file, FileResult* result);

 private:
  bool wanted(const TstCommand& c) const {
    return c.number > 0 && (settings_.only.empty() || settings_.only.count(c.number) > 0);
  }
  // Starts an engine if there is none; a replacement first hears the
  // options given so far. Failures: kStopped "the run is stopping", or the
  // start's own failure as "cannot start engine \"CMD\": TEXT".
  botwire::Error ensureEngine();
  void endEngine();

  const RunSettings& settings_;
  supervise::LiveEngines* const live_;
  SessionOptions options_;
  std::shared_ptr<GTPSession> session_;
  // Set by the first successful start. Until then a start failure is also reported for the whole
  // file; later ones show only in the tests they skip.
  bool started_once_ = false;
  std::vector<std::string> option_commands_;  // in file order
  PositionTracker position_;  // followed only with settings_.draw_positions
};

botwire::Error FileRun::ensureEngine() {
  if (session_) return botwire::Error();
  const botwire::Error stopping =
      botwire::Error::Failure(botwire::ErrorCode::kStopped, "the run is stopping");
  if (live_->Stopping()) return stopping;
  std::shared_ptr<GTPSession> session;
  botwire::Error err = live_->Start(settings_.engine, options_, &session);
  if (!err.ok()) {
    if (live_->Stopping()) return stopping;
    return botwire::Error::Failure(
        err.code(), "cannot start engine \"" + settings_.engine + "\": " + err.text());
  }
  session_ = std::move(session);
  if (started_once_) {
    for (const std::string& command : option_commands_) {
      session_->Send(command, settings_.command_time);
    }
  }
  started_once_ = true;
  return botwire::Error();
}

// Does nothing without a session, so the loss of an engine, the end of Run and the destructor can
// all call it. The session is removed from live_ only after End, so a stop can still find it while
// it is ending.
void FileRun::endEngine() {
  if (!session_) return;
  session_->End();
  live_->Remove(session_);
  session_.reset();
}

void FileRun::Run(const TstFile& file, FileResult* result) {
  // With -only, nothing after the last named test is needed.
  size_t end = file.commands.size();
  if (!settings_.only.empty()) {
    end = 0;
    for (size_t i = 0; i < file.commands.size(); ++i) {
      if (wanted(file.commands[i])) end = i + 1;
    }
  }
  std::string setup_error;  // the last set-up error since the last reset
  std::string skip_reason;  // not empty: no engine until the next reset
  for (size_t i = 0; i < end; ++i) {
    const TstCommand& c = file.commands[i];
    TestResult test;
    test.number = c.number;
    test.line = c.line;
    test.command = c.text;
    test.expectation = c.expect.present ? c.expect.text : "";
    const bool reset = IsResetCommand(c.text);
    if (c.number == 0 && !ChangesPosition(c.text)) option_commands_.push_back(c.text);
    if (reset) {
      setup_error.clear();
      skip_reason.clear();
    }
    if (skip_reason.empty() && live_->Stopping()) skip_reason = "the run was stopped";
    if (skip_reason.empty()) {
      if (const botwire::Error started = ensureEngine(); !started.ok()) {
        if (!started_once_) result->start_error = started.text();
        skip_reason = started.text();
      }
    }
    if (!skip_reason.empty()) {
      if (wanted(c)) {
        test.outcome = Outcome::kNotRun;
        test.detail = skip_reason;
        result->tests.push_back(std::move(test));
      }
      if (settings_.draw_positions) position_.Apply(c.text, "");
      continue;
    }

    const Reply reply = session_->Send(c.text, settings_.command_time);
    test.seconds = std::chrono::duration<double>(reply.Elapsed).count();
    const std::string where =
        "line " + std::to_string(c.line) + " (" + std::string(CommandName(c.text)) + ")";
    bool engine_lost = false;
    switch (reply.Status) {
      case ReplyStatus::kOk:
        test.answer = reply.Text;
        if (!setup_error.empty()) {
          test.outcome = Outcome::kError;
          test.detail = "set-up error: " + setup_error;
        } else {
          test.outcome = Judge(c.expect, reply.Text, settings_.ignore_case, &test.detail);
        }
        break;
      case ReplyStatus::kFailure:
        test.answer = "? " + reply.Text;
        test.outcome = Outcome::kError;
        test.detail = "error answer: " + reply.Text;
        if (c.number == 0) {
          setup_error = "line " + std::to_string(c.line) + ": " + c.text + ": " + reply.Text;
        }
        break;
      case ReplyStatus::kTimeout:
        test.outcome = Outcome::kTimeout;
        test.detail = reply.Text;
        engine_lost = true;
        skip_reason = "the engine timed out on " + where;
        break;
      default:
        // The engine ended, closed its output, answered what cannot be read,
        // or could not be written to: it is of no further use.
        test.outcome = Outcome::kError;
        test.detail = "engine failed: " + reply.Text;
        engine_lost = true;
        skip_reason = "the engine failed on " + where + ": " + reply.Text;
        break;
    }
    if (settings_.draw_positions) {
      if (c.number > 0 && IsBad(test.outcome)) {
        const int64_t size = position_.board().size();
        const auto [x, y] = stonerec::StoneToXY(FirstLine(test.answer), size);
        test.position_svg =
            BoardSvg(position_.board(), VerticesIn(c.expect.pattern, size), {x, y});
      }
      position_.Apply(c.text, reply.Status == ReplyStatus::kOk ? reply.Text : "");
    }
    if (engine_lost) endEngine();
    if (live_->Stopping() && engine_lost) {
      test.outcome = Outcome::kNotRun;
      test.detail = "the run was stopped";
      skip_reason = test.detail;
    }
    if (wanted(c)) result->tests.push_back(std::move(test));
  }
  endEngine();
}

}  // namespace

FileResult RunTstFile(const std::string& path, const RunSettings& settings,
                      supervise::LiveEngines* live) {
  const Clock::time_point start = Clock::now();
  FileResult result;
  result.path = path;
  std::string text;
  if (const botwire::Error read = ReadTextFile(path, &text); !read.ok()) {
    result.start_error = read.text();
    return result;
  }
  const TstFile file = ParseTst(text);
  result.notes = file.notes;
  {
    FileRun run(path, settings, live);
    run.Run(file, &result);
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

}  // namespace botwire::regress
