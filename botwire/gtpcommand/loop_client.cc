#include "botwire/gtpcommand/loop_client.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

#include "base/errno_text.h"
#include "base/fdio.h"
#include "botwire/gtpcommand/child_start.h"
#include "botwire/gtpcommand/command_line.h"
#include "botwire/gtpcommand/exit_description.h"
#include "botwire/gtpcommand/line_framer.h"
#include "botwire/gtpcommand/process_state.h"
#include "botwire/gtpcommand/spawn.h"

namespace botwire::gtpcommand {
namespace {

// A pipe is read this much at a time.
constexpr size_t kReadBlock = 64 * 1024;

// The read buffers of the loop thread, one per stream: a standard-output
// block stays in its buffer while the standard error in its pipe is read
// ahead of it. Reads never nest otherwise (a target's call cannot read),
// so every client on the thread can share them.
char* ReadBuffer(bool is_stdout) {
  thread_local std::unique_ptr<char[]> buffers[2];
  std::unique_ptr<char[]>& b = buffers[is_stdout ? 1 : 0];
  if (!b) b.reset(new char[kReadBlock]);
  return b.get();
}

int PidFdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Hands a stream's lines to the target; stops once the target has
// destroyed the client (`alive` turned false).
class TargetSink final : public LineFramer::Sink {
 public:
  TargetSink(LoopTarget* target, bool is_stdout, std::shared_ptr<bool> alive)
      : target_(target), is_stdout_(is_stdout), alive_(std::move(alive)) {}

  bool Line(std::string_view line) override {
    if (is_stdout_) {
      target_->StdOut(line);
    } else {
      target_->StdErr(line);
    }
    return *alive_;
  }
  bool GatheredLine(std::string&& line) override { return Line(line); }
  bool Cut() override {
    target_->LineCut(is_stdout_);
    return *alive_;
  }
  bool Dropped(size_t bytes) override {
    target_->CutRest(is_stdout_, bytes);
    return *alive_;
  }

 private:
  LoopTarget* const target_;
  const bool is_stdout_;
  const std::shared_ptr<bool> alive_;
};

}  // namespace

SpawnedEngine::~SpawnedEngine() {
  if (pid_ > 0) KillAndReap(pid_, own_group_);
  for (int fd : {pid_fd_, in_fd_, out_fd_, err_fd_}) {
    if (fd >= 0) close(fd);
  }
}

Error LoopClient::Spawn(std::string_view command_line, const ClientOptions& options,
                        std::unique_ptr<SpawnedEngine>* spawned) {
  IgnoreSigpipe();
  std::string name;
  std::vector<std::string> args;
  if (Error split = SplitCommandLine(command_line, &name, &args); !split.ok()) return split;
  std::string path;
  if (Error found = ProgramPath(name, options.working_directory, &path); !found.ok()) {
    return found;
  }
  pid_t pid = -1;
  ChildEnds ends;
  if (Error started = StartChild(path, name, args, options, &pid, &ends); !started.ok()) {
    return started;
  }
  UniqueFd in_write, out_read, err_read;
  in_write.reset(ends.in);
  out_read.reset(ends.out);
  err_read.reset(ends.err);
  // The child cannot have been reaped yet (only its owner reaps it, by its
  // pid), so the pidfd names it even if it has already ended.
  UniqueFd pid_fd;
  pid_fd.reset(PidFdOpen(pid));
  if (pid_fd.get() < 0) {
    const int err = errno;
    KillAndReap(pid, options.own_process_group);
    return Error::Failure("pidfd_open: " + ErrnoText(err));
  }

  std::unique_ptr<SpawnedEngine> s(new SpawnedEngine());
  s->pid_ = pid;
  s->own_group_ = options.own_process_group;
  s->max_line_ = options.max_line;
  s->pid_fd_ = pid_fd.release();
  s->in_fd_ = in_write.release();
  s->out_fd_ = out_read.release();
  s->err_fd_ = err_read.release();
  *spawned = std::move(s);
  return Error();
}

Error LoopClient::Attach(EventLoop* loop, std::unique_ptr<SpawnedEngine> spawned,
                         LoopTarget* target, std::unique_ptr<LoopClient>* client) {
  std::unique_ptr<LoopClient> c(new LoopClient(loop, target));
  SpawnedEngine& s = *spawned;
  c->pid_ = std::exchange(s.pid_, -1);
  c->own_group_ = s.own_group_;
  // The unfinished last line of either stream is handed over at its end.
  c->out_.lines = LineFramer(s.max_line_, LineFramer::LastLine::kHand);
  c->err_.lines = LineFramer(s.max_line_, LineFramer::LastLine::kHand);
  c->pid_fd_ = std::exchange(s.pid_fd_, -1);
  c->in_fd_ = std::exchange(s.in_fd_, -1);
  c->out_.fd = std::exchange(s.out_fd_, -1);
  c->out_.is_stdout = true;
  c->err_.fd = std::exchange(s.err_fd_, -1);
  spawned.reset();
  LoopClient* self = c.get();
  Error watched = loop->Watch(c->err_.fd, EPOLLIN, [self](uint32_t ev) { self->OnStderr(ev); });
  if (watched.ok()) {
    watched = loop->Watch(c->out_.fd, EPOLLIN, [self](uint32_t ev) { self->OnStdout(ev); });
  }
  if (watched.ok()) {
    watched = loop->Watch(c->pid_fd_, EPOLLIN, [self](uint32_t) { self->OnExit(); });
  }
  // On failure the destructor kills and reaps the child and unwatches.
  if (!watched.ok()) return watched;
  *client = std::move(c);
  return Error();
}

Error LoopClient::Start(EventLoop* loop, std::string_view command_line,
                        const ClientOptions& options, LoopTarget* target,
                        std::unique_ptr<LoopClient>* client) {
  std::unique_ptr<SpawnedEngine> spawned;
  if (Error error = Spawn(command_line, options, &spawned); !error.ok()) return error;
  return Attach(loop, std::move(spawned), target, client);
}

LoopClient::~LoopClient() {
  *alive_ = false;
  if (grace_timer_ != 0) loop_->CancelTimer(grace_timer_);
  if (!reaped_ && pid_ > 0) KillAndReap(pid_, own_group_);
  CloseInput();
  CloseStream(&out_);
  CloseStream(&err_);
  if (pid_fd_ >= 0) {
    loop_->Unwatch(pid_fd_);
    close(pid_fd_);
  }
}

void LoopClient::CloseStream(Stream* s) {
  if (s->fd < 0) return;
  loop_->Unwatch(s->fd);
  close(s->fd);
  s->fd = -1;
}

bool LoopClient::Hand(Stream* s, std::string_view chunk) {
  TargetSink sink(target_, s->is_stdout, alive_);
  return s->lines.Feed(chunk, &sink);
}

bool LoopClient::HandRest(Stream* s) {
  TargetSink sink(target_, s->is_stdout, alive_);
  return s->lines.End(&sink);
}

bool LoopClient::Drain(Stream* s, bool* at_end) {
  *at_end = false;
  if (s->fd < 0) return true;
  // What is in the pipe now, and no more: a writer that never stops cannot
  // hold the loop here.
  int waiting = 0;
  if (ioctl(s->fd, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
  char* buf = ReadBuffer(s->is_stdout);
  size_t left = static_cast<size_t>(waiting);
  while (left > 0) {
    ssize_t n = read(s->fd, buf, left < kReadBlock ? left : kReadBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      *at_end = true;
      break;
    }
    left -= static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    if (!Hand(s, std::string_view(buf, static_cast<size_t>(n)))) return false;
  }
  return true;
}

bool LoopClient::ReadBlock(Stream* s, bool* at_end) {
  *at_end = false;
  char* buf = ReadBuffer(s->is_stdout);
  ssize_t n;
  do {
    n = read(s->fd, buf, kReadBlock);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (n <= 0) {  // the end of the stream, or a read error, which ends it too
    *at_end = true;
    return true;
  }
  const std::string_view chunk(buf, static_cast<size_t>(n));
  if (s->is_stdout) {
    // What the engine wrote on standard error before these bytes is in its
    // pipe by now: it goes first.
    bool err_end = false;
    if (!Drain(&err_, &err_end)) return false;
    if (err_end) {
      if (!HandRest(&err_)) return false;
      CloseStream(&err_);
    }
  }
  return Hand(s, chunk);
}

void LoopClient::OnStderr(uint32_t) {
  bool at_end = false;
  if (!ReadBlock(&err_, &at_end)) return;
  if (!at_end) return;
  if (!HandRest(&err_)) return;
  CloseStream(&err_);
}

void LoopClient::OnStdout(uint32_t) {
  bool at_end = false;
  if (!ReadBlock(&out_, &at_end)) return;
  if (at_end) StdoutEnded();
}

void LoopClient::StdoutEnded() {
  output_ended_ = true;
  CloseStream(&out_);
  // An engine on its way out closes its output first: its end is told by
  // Exited alone, once the pidfd says so.
  if (ProcessEnding(pid_)) {
    grace_timer_ = loop_->AddTimer(std::chrono::steady_clock::now() + kOutputEndGrace, [this] {
      grace_timer_ = 0;
      TellOutputEnded();
    });
    return;
  }
  TellOutputEnded();
}

void LoopClient::TellOutputEnded() {
  if (output_end_told_ || reaped_) return;
  output_end_told_ = true;
  // Like a line, the end comes after the standard error in its pipe (the
  // analysis of the command it leaves unanswered) and after the unfinished
  // last line of output.
  bool err_end = false;
  if (!Drain(&err_, &err_end)) return;
  if (err_end) {
    if (!HandRest(&err_)) return;
    CloseStream(&err_);
  }
  if (!HandRest(&out_)) return;
  target_->OutputEnded();
}

void LoopClient::OnExit() {
  // The group ends with its leader: what the engine left in it goes now,
  // while the zombie still holds the group's number.
  if (own_group_) kill(-pid_, SIGKILL);
  exit_text_ = ReapAndDescribe(pid_);
  reaped_ = true;
  loop_->Unwatch(pid_fd_);
  close(pid_fd_);
  pid_fd_ = -1;
  if (grace_timer_ != 0) {
    loop_->CancelTimer(grace_timer_);
    grace_timer_ = 0;
  }
  CloseInput();
  // What the engine wrote before it ended: standard error, then output.
  bool at_end = false;
  if (!Drain(&err_, &at_end)) return;
  if (!HandRest(&err_)) return;
  CloseStream(&err_);
  if (!Drain(&out_, &at_end)) return;
  if (!HandRest(&out_)) return;
  CloseStream(&out_);
  target_->Exited(exit_text_);
}

Error LoopClient::Write(std::string_view line) {
  if (Error refused = CheckCommand(line); !refused.ok()) return refused;
  if (reaped_) return Error::Failure(exit_text_);
  if (input_closed_) return Error::Failure("write: file already closed");
  if (!input_error_.ok()) return input_error_;
  std::string bytes;
  bytes.reserve(line.size() + 1);
  bytes.append(line);
  bytes.push_back('\n');
  queued_ += bytes.size();
  queue_.push_back(std::move(bytes));
  if (queue_.size() > 1) return Error();  // EPOLLOUT is watched already
  if (int err = Flush()) {
    FailInput(Error::Failure("write: " + ErrnoText(err)), /*tell_now=*/false);
    return Error();
  }
  if (!queue_.empty() && !in_watched_) {
    Error watched = loop_->Watch(in_fd_, EPOLLOUT, [this](uint32_t ev) { OnInput(ev); });
    if (!watched.ok()) {
      FailInput(watched, /*tell_now=*/false);
      return Error();
    }
    in_watched_ = true;
  }
  return Error();
}

int LoopClient::Flush() {
  while (!queue_.empty()) {
    const std::string& front = queue_.front();
    ssize_t n = write(in_fd_, front.data() + front_done_, front.size() - front_done_);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      return errno;
    }
    written_ += static_cast<uint64_t>(n);
    front_done_ += static_cast<size_t>(n);
    if (front_done_ == front.size()) {
      queue_.pop_front();
      front_done_ = 0;
    }
  }
  return 0;
}

void LoopClient::OnInput(uint32_t) {
  if (int err = Flush()) {
    FailInput(Error::Failure("write: " + ErrnoText(err)), /*tell_now=*/true);
    return;
  }
  if (queue_.empty() && in_watched_) {
    loop_->Unwatch(in_fd_);
    in_watched_ = false;
  }
}

void LoopClient::FailInput(const Error& error, bool tell_now) {
  input_error_ = error;
  queue_.clear();
  front_done_ = 0;
  if (in_watched_) {
    loop_->Unwatch(in_fd_);
    in_watched_ = false;
  }
  const Error told = input_error_;
  if (tell_now) {
    target_->InputFailed(told);
    return;
  }
  // Met inside Write: the target hears of it from the loop, never from
  // inside its own call; and not after Exited, which tells the story of an
  // engine that has gone.
  std::weak_ptr<bool> alive = alive_;
  loop_->Post([this, alive, told] {
    std::shared_ptr<bool> a = alive.lock();
    if (a && *a && !reaped_) target_->InputFailed(told);
  });
}

bool LoopClient::Retract() {
  if (queue_.empty()) return false;
  if (queue_.size() == 1 && front_done_ > 0) return false;
  queued_ -= queue_.back().size();
  queue_.pop_back();
  if (queue_.empty() && in_watched_) {
    loop_->Unwatch(in_fd_);
    in_watched_ = false;
  }
  return true;
}

void LoopClient::CloseInput() {
  input_closed_ = true;
  queue_.clear();
  front_done_ = 0;
  if (in_fd_ < 0) return;
  if (in_watched_) {
    loop_->Unwatch(in_fd_);
    in_watched_ = false;
  }
  close(in_fd_);
  in_fd_ = -1;
}

bool LoopClient::Kill(int sig) {
  if (reaped_) return false;
  if (own_group_) return kill(-pid_, sig) == 0;
  return syscall(SYS_pidfd_send_signal, pid_fd_, sig, nullptr, 0) == 0;
}

}  // namespace botwire::gtpcommand
