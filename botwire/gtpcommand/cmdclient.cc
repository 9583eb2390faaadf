#include "botwire/gtpcommand/cmdclient.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/errno_text.h"
#include "base/fdio.h"
#include "botwire/gtpcommand/child_start.h"
#include "botwire/gtpcommand/command_line.h"
#include "botwire/gtpcommand/exit_description.h"
#include "botwire/gtpcommand/line_framer.h"
#include "botwire/gtpcommand/process_state.h"
#include "botwire/gtpcommand/spawn.h"
#include "botwire/gtpcommand/tasks.h"

namespace botwire::gtpcommand {
namespace {

using Clock = std::chrono::steady_clock;

// The readers' buffer: a read takes at most this much; a longer line is
// gathered across reads and delivered whole.
constexpr size_t kReadBuffer = 4096;

// Hands a reader's lines to its target; a line for no target (none set, or
// dropped) goes nowhere. Always goes on.
class ReaderSink final : public LineFramer::Sink {
 public:
  explicit ReaderSink(bool is_stdout) : is_stdout_(is_stdout) {}

  bool Line(std::string_view line) override {
    if (!target) return true;
    if (is_stdout_) {
      target->StdOut(line);
    } else {
      target->StdErr(line);
    }
    return true;
  }
  bool GatheredLine(std::string&& line) override {
    if (!target) return true;
    if (is_stdout_) {
      target->StdOutOwned(std::move(line));
    } else {
      target->StdErrOwned(std::move(line));
    }
    return true;
  }
  bool Cut() override {
    if (target) target->LineCut(is_stdout_);
    return true;
  }

  // Set for each read that may hand lines over, reset after it.
  std::shared_ptr<LinkTarget> target;

 private:
  const bool is_stdout_;
};

}  // namespace

Error NewCMDClient(const std::string& name, const std::vector<std::string>& args,
                   std::shared_ptr<CMDClient>* client) {
  return NewCMDClient(name, args, ClientOptions(), client);
}

Error NewCMDClient(const std::string& name, const std::vector<std::string>& args,
                   const ClientOptions& options, std::shared_ptr<CMDClient>* client) {
  IgnoreSigpipe();
  // The child enters its directory before it runs the program: a relative
  // path must still name the file it names here.
  std::string path;
  Error found = ProgramPath(name, options.working_directory, &path);
  if (!found.ok()) return found;

  UniqueFd wake(eventfd(0, EFD_CLOEXEC));
  if (wake.get() < 0) return Error::Failure("eventfd: " + ErrnoText(errno));
  // This program's ends do not block: the readers read under the client's
  // lock, after poll() has said there is something or right after a read
  // that filled their buffer, and a write waits for room in poll(), where
  // a deadline or Close can end the wait.
  pid_t pid = -1;
  ChildEnds ends;
  if (Error started = StartChild(path, name, args, options, &pid, &ends); !started.ok()) {
    return started;
  }
  UniqueFd in_write(ends.in), out_read(ends.out), err_read(ends.err);

  std::shared_ptr<CMDClient> c(new CMDClient);
  c->pid_ = pid;
  c->own_group_ = options.own_process_group;
  c->max_line_ = options.max_line;
  c->wake_fd_ = wake.release();
  c->in_fd_ = in_write.release();
  {
    // No other thread knows the client yet: the lock only keeps the
    // streams' rule (every change under mu_) without an exception.
    MutexLock lock(&c->mu_);
    c->out_.fd = out_read.release();
    c->err_.fd = err_read.release();
  }

  if (!StartTask([c] { c->WatchExit(); })) {
    // Without a watcher nobody would reap the child: end it here.
    KillAndReap(pid, options.own_process_group);
    return Error::Failure("exec: no thread for the exit watcher");
  }
  *client = std::move(c);
  return Error();
}

Error NewCMDClientString(std::string_view command_line, std::shared_ptr<CMDClient>* client) {
  return NewCMDClientString(command_line, ClientOptions(), client);
}

Error NewCMDClientString(std::string_view command_line, const ClientOptions& options,
                         std::shared_ptr<CMDClient>* client) {
  std::string name;
  std::vector<std::string> args;
  Error split = SplitCommandLine(command_line, &name, &args);
  if (!split.ok()) return split;
  return NewCMDClient(name, args, options, client);
}

CMDClient::~CMDClient() {
  // No task holds the client any more: the readers that owned their ends
  // have closed them.
  if (in_fd_ >= 0) close(in_fd_);
  for (Stream* s : {&out_, &err_}) {
    if (!s->reader_owns && s->fd >= 0) close(s->fd);
  }
  if (wake_fd_ >= 0) close(wake_fd_);
}

Error CMDClient::Build(const std::shared_ptr<LinkTarget>& target) {
  MutexLock lock(&mu_);
  if (built_) return Error();
  built_ = true;
  command_ = target;
  if (closed_) return Error();
  // Standard error first: the output reader relies on it.
  if (!StartReader(&err_, false)) {
    return Error::Failure("build: no thread for the standard-error reader");
  }
  if (!StartReader(&out_, true)) {
    return Error::Failure("build: no thread for the standard-output reader");
  }
  return Error();
}

bool CMDClient::StartReader(Stream* stream, bool is_stdout) {
  stream->reader_owns = true;
  stream->ended = false;
  std::shared_ptr<CMDClient> self = shared_from_this();
  bool started = is_stdout ? StartTask([self] { self->ListenOut(); })
                           : StartTask([self] { self->ListenErr(); });
  if (!started) {
    stream->reader_owns = false;
    stream->ended = true;
  }
  return started;
}

Error CheckCommand(std::string_view command) {
  if (command.find('\n') != std::string_view::npos) {
    return Error::Failure("command holds a line feed");
  }
  return Error();
}

Error CMDClient::PostCommand(std::string_view command) {
  return Post(command, Clock::time_point::max(), true, nullptr);
}

Error CMDClient::PostCommand(std::string_view command, Clock::time_point until, bool* started) {
  return Post(command, until, true, started);
}

Error CMDClient::PostCommandIfIdle(std::string_view command, Clock::time_point until) {
  return Post(command, until, false, nullptr);
}

Error CMDClient::Post(std::string_view command, Clock::time_point until, bool wait_for_lock,
                      bool* started) {
  if (started != nullptr) *started = false;
  if (Error refused = CheckCommand(command); !refused.ok()) return refused;
  std::string line;
  line.reserve(command.size() + 1);
  line.append(command);
  line.push_back('\n');
  int err = 0;
  {
    MutexLock in_lock(&in_mu_);
    const auto free = [this]() REQUIRES(in_mu_) { return !writing_; };
    if (!wait_for_lock) {
      if (!free()) return Error::Failure("write: busy");
    } else if (until == Clock::time_point::max()) {
      in_cv_.Wait(&in_mu_, free);
    } else if (!in_cv_.WaitUntil(&in_mu_, until, free)) {
      return Error::Failure(std::string(kWriteTimeout));
    }
    if (in_fd_ < 0) return Error::Failure("write: file already closed");
    {
      MutexLock lock(&mu_);
      if (reaped_) return Error::Failure(exit_text_);
      if (closed_) return Error::Failure("write: file already closed");
    }
    writing_ = true;
  }
  {
    // The descriptor and unsent_ are this writer's until writing_ is
    // cleared; no lock is held while the write waits.
    size_t done = 0;
    if (!unsent_.empty()) {
      err = WriteInput(unsent_, until, &done);
      unsent_.erase(0, done);
    }
    if (err == 0) {
      err = WriteInput(line, until, &done);
      if (started != nullptr) *started = done > 0;
      // The engine has part of the line: the rest must follow before any
      // other line, or it would read the two as one command.
      if (err == ETIMEDOUT && done > 0) unsent_ = line.substr(done);
    }
  }
  {
    MutexLock in_lock(&in_mu_);
    writing_ = false;
  }
  in_cv_.SignalAll();
  if (err == 0) return Error();
  if (err == ETIMEDOUT) return Error::Failure(std::string(kWriteTimeout));
  if (err == ECANCELED) return Error::Failure("write: file already closed");
  if (err == EPIPE) {
    // The engine's input has no reader: most often the engine has just
    // ended, and its end is the story to tell. The wait for it ends with
    // the write's deadline too.
    MutexLock lock(&mu_);
    const Clock::time_point now = Clock::now();
    const Clock::time_point grace_end =
        until - now > kBrokenPipeGrace ? now + kBrokenPipeGrace : until;
    if (progress_cv_.WaitUntil(&mu_, grace_end, [this]() REQUIRES(mu_) { return reaped_; })) {
      return Error::Failure(exit_text_);
    }
  }
  return Error::Failure("write: " + ErrnoText(err));
}

int CMDClient::WriteInput(std::string_view bytes, Clock::time_point until, size_t* done) {
  *done = 0;
  while (*done < bytes.size()) {
    ssize_t n = write(in_fd_, bytes.data() + *done, bytes.size() - *done);
    if (n > 0) {
      *done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    // The pipe is full: wait for room, the deadline or Close.
    int timeout = -1;
    if (until != Clock::time_point::max()) {
      const Clock::duration left = until - Clock::now();
      if (left <= Clock::duration::zero()) return ETIMEDOUT;
      const int64_t ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      timeout = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    }
    pollfd fds[2] = {{in_fd_, POLLOUT, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) return errno;
    if (fds[1].revents != 0) return ECANCELED;
  }
  return 0;
}

void CMDClient::Close() {
  {
    MutexLock lock(&mu_);
    if (closed_) return;
    closed_ = true;
    // The wake goes first: a write waiting for room in the pipe gives up
    // and lets go of the input at once, and the readers end.
    uint64_t one = 1;
    while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  progress_cv_.SignalAll();
  // inPut: the engine sees the end of its input. mu_ is not held here, so
  // the readers are never held up behind the writer letting go.
  {
    MutexLock lock(&in_mu_);
    // A write under way has been woken and lets go at once.
    in_cv_.Wait(&in_mu_, [this]() REQUIRES(in_mu_) { return !writing_; });
    if (in_fd_ >= 0) {
      close(in_fd_);
      in_fd_ = -1;
    }
  }
  // Then outPut and errPut: a running reader closes its own end; an end
  // that no reader owns is closed here.
  MutexLock lock(&mu_);
  for (Stream* s : {&out_, &err_}) {
    if (!s->reader_owns && s->fd >= 0) {
      close(s->fd);
      s->fd = -1;
    }
  }
}

bool CMDClient::Kill(int sig) {
  MutexLock lock(&mu_);
  // Until the watcher reaps it, the process (a zombie at worst) keeps its
  // pid, and so its group's number, from being reused.
  if (reaped_) return false;
  return kill(own_group_ ? -pid_ : pid_, sig) == 0;
}

bool CMDClient::WaitExit(std::chrono::milliseconds timeout, std::string* description) {
  MutexLock lock(&mu_);
  const auto reaped = [this]() REQUIRES(mu_) { return reaped_; };
  if (!progress_cv_.WaitFor(&mu_, timeout, reaped)) return false;
  if (description != nullptr) *description = exit_text_;
  return true;
}

uint64_t CMDClient::MarkOf(const Stream& stream) const {
  if (stream.ended) return stream.taken;
  int waiting = 0;
  if (ioctl(stream.fd, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
  return stream.taken + static_cast<uint64_t>(waiting);
}

void CMDClient::ListenOut() { Listen(&out_, true); }
void CMDClient::ListenErr() { Listen(&err_, false); }

void CMDClient::Listen(Stream* stream, bool is_stdout) {
  const int fd = stream->fd;  // constant while this reader owns it
  // The target is looked up once per read, not once per line: a read of
  // analysis text holds dozens of lines.
  ReaderSink sink(is_stdout);
  // An unfinished last line is dropped at the end of the stream: the
  // driver reads only what ends in a line feed.
  LineFramer framer(max_line_, LineFramer::LastLine::kDrop);
  char buf[kReadBuffer];
  // The last read filled the buffer, so the pipe may hold more: read again
  // before asking poll() (a flood of analysis costs one call per read).
  bool more = false;
  // The stream ended (end of stream or a read error), rather than Close.
  bool at_end = false;
  for (;;) {
    if (!more) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // Close wins over pending output: the reader ends at once.
      if (fds[1].revents != 0) break;
      if (fds[0].revents == 0) continue;
    }
    ssize_t n;
    int read_error = 0;
    // Whether this read hands a line over (a whole line, or a cut one),
    // so that standard output must wait for standard error first.
    bool ordered = false;
    uint64_t err_mark = 0;
    {
      // Taken under the lock, so that taken + FIONREAD is, for anyone who
      // holds the lock, every byte that has entered the pipe so far.
      MutexLock lock(&mu_);
      if (closed_) break;
      n = read(fd, buf, sizeof buf);
      if (n > 0) {
        stream->taken += static_cast<uint64_t>(n);
        // Only lines are handed over, so only a read that ends one (or may
        // cut one) needs a mark: a long line's other reads do not ask the
        // pipe.
        ordered = is_stdout && framer.MayHandLine(std::string_view(buf, static_cast<size_t>(n)));
        if (ordered) err_mark = MarkOf(err_);
        sink.target = command_.lock();
      } else if (n < 0) {
        read_error = errno;
      }
    }
    if (n < 0) {
      more = false;
      if (read_error == EINTR || read_error == EAGAIN) continue;
      at_end = true;
      break;
    }
    if (n == 0) {  // end of stream
      at_end = true;
      break;
    }
    more = static_cast<size_t>(n) == sizeof buf;
    std::string_view chunk(buf, static_cast<size_t>(n));
    if (ordered) {
      // What the engine wrote on standard error before these bytes goes
      // first. Bounded: only bytes already in the pipe are waited for.
      MutexLock lock(&mu_);
      progress_cv_.Wait(&mu_, [&]() REQUIRES(mu_) { return closed_ || Reached(err_, err_mark); });
      if (closed_) break;
    }
    framer.Feed(chunk, &sink);
    sink.target.reset();  // a dropped target is not kept alive while we wait
    {
      MutexLock lock(&mu_);
      stream->handed = stream->taken;
    }
    progress_cv_.SignalAll();
  }
  {
    MutexLock lock(&mu_);
    stream->ended = true;
  }
  progress_cv_.SignalAll();
  close(fd);
  if (at_end) framer.End(&sink);
  if (is_stdout && at_end) TellOutputEnded();
}

void CMDClient::TellOutputEnded() {
  std::shared_ptr<LinkTarget> target;
  {
    MutexLock lock(&mu_);
    const auto told_otherwise = [this]() REQUIRES(mu_) { return reaped_ || closed_; };
    // Not reaped yet, so pid_ is still this engine's: /proc is asked about
    // the right process.
    if (!told_otherwise() && ProcessEnding(pid_)) {
      progress_cv_.WaitFor(&mu_, kOutputEndGrace, told_otherwise);
    }
    if (told_otherwise()) return;
    // Like a line, the end comes after what the engine wrote on standard
    // error before it: the analysis of the command it leaves unanswered.
    const uint64_t err_mark = MarkOf(err_);
    progress_cv_.Wait(&mu_, [&]() REQUIRES(mu_) { return closed_ || Reached(err_, err_mark); });
    if (closed_) return;
    target = command_.lock();
  }
  if (target) target->OutputEnded();
}

void CMDClient::WatchExit() {
  // Wait for the end without reaping: until the watcher reaps it, the pid
  // (and the group named after it) cannot be reused, so Kill stays safe.
  siginfo_t info{};
  int wait_error = 0;
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) {
      wait_error = errno;
      break;
    }
  }
  // The group ends with its leader: whatever the engine left behind in it
  // goes now, while the group's number is still the engine's.
  if (own_group_ && wait_error == 0) kill(-pid_, SIGKILL);
  std::string line = "? ";
  {
    MutexLock lock(&mu_);
    // A normal end reads "exit status 0" like any other status, so that the
    // line begins with "? " and still ends a pending command.
    exit_text_ = wait_error != 0 ? "wait: " + ErrnoText(wait_error) : ReapAndDescribe(pid_);
    reaped_ = true;
    line += exit_text_;
    progress_cv_.SignalAll();
    // The exit line comes after what the engine wrote before it ended.
    const uint64_t out_mark = MarkOf(out_);
    const uint64_t err_mark = MarkOf(err_);
    progress_cv_.Wait(&mu_, [&]() REQUIRES(mu_) {
      return Reached(out_, out_mark) && Reached(err_, err_mark);
    });
  }
  if (std::shared_ptr<LinkTarget> target = Target()) target->StdOut(line);
}

std::shared_ptr<LinkTarget> CMDClient::Target() {
  MutexLock lock(&mu_);
  return command_.lock();
}

}  // namespace botwire::gtpcommand
