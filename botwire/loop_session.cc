#include "botwire/loop_session.h"

#include <signal.h>

#include <algorithm>
#include <utility>

#include "botwire/gtpcommand/cmdclient.h"

namespace botwire {

namespace {

using Clock = std::chrono::steady_clock;

// `from` + `d`, or the clock's end when that does not fit; never before
// `from`.
Clock::time_point AddSaturating(Clock::time_point from, std::chrono::milliseconds d) {
  if (d <= std::chrono::milliseconds::zero()) return from;
  const auto room =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - from);
  if (d >= room) return Clock::time_point::max();
  return from + d;
}

// `line` without its line feed, for the traffic callback.
std::string_view WithoutLineFeed(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return line;
}

Reply Refusal(std::string_view command, ReplyStatus status, std::string text) {
  Reply reply;
  reply.Command = std::string(command);
  reply.Status = status;
  reply.Text = std::move(text);
  return reply;
}

}  // namespace

Error LoopSession::Spawn(std::string_view command_line, const SessionOptions& options,
                         std::unique_ptr<gtpcommand::SpawnedEngine>* spawned) {
  gtpcommand::ClientOptions client_options = options.client;
  client_options.max_line = LinkLineLimit(options);
  return gtpcommand::LoopClient::Spawn(command_line, client_options, spawned);
}

Error LoopSession::Attach(gtpcommand::EventLoop* loop,
                          std::unique_ptr<gtpcommand::SpawnedEngine> spawned,
                          const SessionOptions& options, std::unique_ptr<LoopSession>* session) {
  std::unique_ptr<LoopSession> s(new LoopSession(loop, options));
  Error err = gtpcommand::LoopClient::Attach(loop, std::move(spawned),
                                             static_cast<gtpcommand::LoopTarget*>(s.get()),
                                             &s->client_);
  if (!err.ok()) return err;
  *session = std::move(s);
  return Error();
}

Error LoopSession::Start(gtpcommand::EventLoop* loop, std::string_view command_line,
                         const SessionOptions& options, std::unique_ptr<LoopSession>* session) {
  std::unique_ptr<gtpcommand::SpawnedEngine> spawned;
  if (Error err = Spawn(command_line, options, &spawned); !err.ok()) return err;
  return Attach(loop, std::move(spawned), options, session);
}

LoopSession::LoopSession(gtpcommand::EventLoop* loop, const SessionOptions& options)
    : loop_(loop), options_(options), answers_(options) {}

LoopSession::~LoopSession() {
  alive_.reset();
  cancelCommandTimers();
  if (quit_timer_ != 0) loop_->CancelTimer(quit_timer_);
  if (term_timer_ != 0) loop_->CancelTimer(term_timer_);
  // Kills and reaps an engine that has not ended; the client calls nothing
  // of its target from its destructor.
  client_.reset();
}

pid_t LoopSession::pid() const { return client_->pid(); }

bool LoopSession::Ended() const { return exit_seen_ || client_->Reaped(); }

std::string LoopSession::StderrTail() const { return answers_.StderrTail(); }

double LoopSession::Version() const { return answers_.Version(); }

void LoopSession::traffic(char stream, std::string_view line) {
  if (options_.traffic) options_.traffic(stream, line);
}

void LoopSession::post(ReplyCallback done, Reply reply) {
  loop_->Post([alive = std::weak_ptr<char>(alive_), done = std::move(done),
               reply = std::move(reply)]() mutable {
    if (alive.expired()) return;
    done(std::move(reply));
  });
}

void LoopSession::cancelCommandTimers() {
  if (deadline_timer_ != 0) loop_->CancelTimer(deadline_timer_);
  if (pipe_timer_ != 0) loop_->CancelTimer(pipe_timer_);
  deadline_timer_ = 0;
  pipe_timer_ = 0;
}

void LoopSession::finish(Reply reply) {
  cancelCommandTimers();
  held_ = false;
  held_as_is_ = false;
  post(std::move(done_), std::move(reply));
  done_ = nullptr;
}

void LoopSession::Send(std::string_view command, std::chrono::milliseconds deadline,
                       ReplyCallback done) {
  if (done_) {
    post(std::move(done),
         Refusal(command, ReplyStatus::kWriteFailed, "a command is pending"));
    return;
  }
  // Refused before anything is armed: such a command never reaches the
  // engine, so there is no answer to wait for.
  if (Error refused = gtpcommand::CheckCommand(command); !refused.ok()) {
    post(std::move(done), Refusal(command, ReplyStatus::kWriteFailed, refused.text()));
    return;
  }
  if (exit_seen_) {
    post(std::move(done), Refusal(command, ReplyStatus::kEngineEnded, exit_description_));
    return;
  }
  if (ending_) {
    // End sees to it that the engine is reaped; its end is the answer.
    done_ = std::move(done);
    held_ = true;
    held_armed_ = false;
    held_reply_ = Refusal(command, ReplyStatus::kEngineEnded, "");
    return;
  }
  // Nothing can answer any more: the command is not written.
  if (answers_.output_ended()) {
    post(std::move(done),
         Refusal(command, ReplyStatus::kOutputEnded, std::string(kOutputEndedText)));
    return;
  }

  const int64_t id = answers_.NextId();
  armed_ = Clock::now();
  answers_.Arm(id, command, armed_);
  done_ = std::move(done);
  deadline_ = deadline;
  until_ = DeadlineAt(armed_, deadline);
  if (until_ != Clock::time_point::max()) {
    deadline_timer_ = loop_->AddTimer(until_, [this] {
      deadline_timer_ = 0;
      onDeadline();
    });
  }
  const std::string line = std::to_string(id) + " " + std::string(command);
  traffic('>', line);
  queued_before_ = client_->Queued();
  Error err = client_->Write(line);
  if (err.ok()) return;
  if (input_failed_ && !client_->Reaped()) {
    // The engine's input broke under an earlier line: this one is not
    // queued, and the engine's end is most likely on its way.
    input_error_ = err.text();
    awaitEndAfterBrokenPipe();
    return;
  }
  // Nothing was queued: the engine has been reaped (the error is its exit
  // description), or its input is closed.
  answers_.Forget();
  const ReplyStatus status =
      client_->Reaped() ? ReplyStatus::kEngineEnded : ReplyStatus::kWriteFailed;
  finish(Refusal(command, status, err.text()));
}

void LoopSession::onDeadline() {
  if (!done_ || !answers_.Waiting()) return;
  // A byte of the line has reached the pipe: the engine may read it whole
  // (the client finishes it) and answer late. Otherwise the line is taken
  // back and the engine never sees it.
  bool owed = client_->Written() > queued_before_;
  if (!owed) owed = !client_->Retract();
  finish(answers_.TimeOut(owed, deadline_, Clock::now()));
}

void LoopSession::InputFailed(const Error& error) {
  input_failed_ = true;
  input_error_ = error.text();
  if (done_ && !held_ && answers_.Waiting()) awaitEndAfterBrokenPipe();
}

void LoopSession::awaitEndAfterBrokenPipe() {
  if (pipe_timer_ != 0) return;
  // Most often the engine has just ended, and its end (Exited, which ends
  // the command) is the story to tell; the wait ends with the deadline too.
  const Clock::time_point grace =
      AddSaturating(Clock::now(), std::chrono::duration_cast<std::chrono::milliseconds>(
                                      gtpcommand::CMDClient::kBrokenPipeGrace));
  if (deadline_timer_ != 0) loop_->CancelTimer(deadline_timer_);
  deadline_timer_ = 0;
  pipe_timer_ = loop_->AddTimer(std::min(grace, until_), [this] {
    pipe_timer_ = 0;
    if (!done_ || !answers_.Waiting()) return;
    // The engine lives on without reading its input: the line is lost,
    // nothing is owed for it. The reply is a failed write's, as the
    // driver's session gives it.
    Reply given_up = answers_.GiveUp(/*owed=*/false, Clock::now());
    finish(Refusal(given_up.Command, ReplyStatus::kWriteFailed, input_error_));
  });
}

void LoopSession::StdErr(std::string_view line) {
  // A piece without its line feed is what the end of the stream left; the
  // driver's link drops it too.
  if (!line.ends_with('\n')) return;
  traffic('!', WithoutLineFeed(line));
  answers_.TakeErr(line);
}

void LoopSession::StdOut(std::string_view line) {
  if (!line.ends_with('\n')) return;
  line.remove_suffix(1);
  traffic('<', line);
  if (answers_.TakeLine(line, Clock::now())) complete();
}

void LoopSession::LineCut(bool is_stdout) { traffic(is_stdout ? '<' : '!', answers_.CutNote()); }

void LoopSession::CutRest(bool is_stdout, size_t bytes) {
  if (is_stdout && answers_.TakeCutRest(bytes, Clock::now())) complete();
}

void LoopSession::complete() {
  if (!answers_.AnswerTooLong()) {
    finish(answers_.TakeReply());
    return;
  }
  // The engine goes on writing what can no longer be told from its next
  // answers: it is killed, and the command's reply waits for its reaping,
  // so that whoever gets it finds the engine gone. The kill cannot be
  // refused, so the wait is short; the deadline no longer runs.
  cancelCommandTimers();
  held_reply_ = answers_.TakeReply();
  held_ = true;
  held_armed_ = true;
  held_as_is_ = true;
  if (!client_->Kill(SIGKILL)) finish(std::move(held_reply_));
}

void LoopSession::OutputEnded() {
  if (answers_.OutputEnded(Clock::now())) complete();
}

void LoopSession::Exited(const std::string& description) {
  exit_seen_ = true;
  exit_description_ = description;
  const Clock::time_point now = Clock::now();
  if (held_) {
    Reply reply = std::move(held_reply_);
    if (!held_as_is_) {
      reply.Status = ReplyStatus::kEngineEnded;
      reply.Text = description;
      reply.Elapsed = held_armed_ ? now - armed_ : std::chrono::nanoseconds{0};
    }
    finish(std::move(reply));
  } else if (answers_.EngineEnded(description, now)) {
    complete();
  }
  if (ending_) finishEnd();
}

void LoopSession::End(EndCallback done) {
  end_waiters_.push_back(std::move(done));
  if (ending_) {
    if (end_done_) finishEnd();
    return;
  }
  ending_ = true;
  if (exit_seen_) {
    finishEnd();
    return;
  }
  const Clock::time_point start = Clock::now();
  // The pending command is answered by the end from now on.
  if (done_ && answers_.Waiting()) {
    cancelCommandTimers();
    held_reply_ = answers_.TimeOut(/*owed=*/false, deadline_, start);
    held_ = true;
    held_armed_ = true;
  }
  // The quit goes out only when the engine has taken every byte so far: an
  // engine that holds back a write is not reading. It is short enough for
  // the pipe to take whole or not at all.
  if (client_->Written() == client_->Queued()) {
    const std::string quit = std::to_string(answers_.NextId()) + " quit";
    if (client_->Write(quit).ok() && client_->Written() == client_->Queued()) {
      traffic('>', quit);
    }
  }
  // An engine that stops at the end of its input but does not know "quit"
  // ends too.
  client_->CloseInput();
  quit_timer_ = loop_->AddTimer(AddSaturating(start, options_.quit_grace), [this] {
    quit_timer_ = 0;
    onQuitGrace();
  });
}

void LoopSession::onQuitGrace() {
  client_->Kill(SIGTERM);
  term_timer_ = loop_->AddTimer(AddSaturating(Clock::now(), options_.term_grace), [this] {
    term_timer_ = 0;
    onTermGrace();
  });
}

void LoopSession::onTermGrace() {
  // Nothing is left to send after it; the client tells the reaping.
  client_->Kill(SIGKILL);
}

void LoopSession::finishEnd() {
  if (quit_timer_ != 0) loop_->CancelTimer(quit_timer_);
  if (term_timer_ != 0) loop_->CancelTimer(term_timer_);
  quit_timer_ = 0;
  term_timer_ = 0;
  end_done_ = true;
  for (EndCallback& done : end_waiters_) {
    loop_->Post([alive = std::weak_ptr<char>(alive_), done = std::move(done),
                 description = exit_description_] {
      if (alive.expired()) return;
      done(description);
    });
  }
  end_waiters_.clear();
}

}  // namespace botwire
