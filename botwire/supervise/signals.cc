#include "botwire/supervise/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <system_error>

#include "base/errno_text.h"

namespace botwire::supervise {
namespace {

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

}  // namespace

botwire::Error SignalWatcher::New(std::function<void(int)> on_signal,
                                     std::unique_ptr<SignalWatcher>* watcher) {
  const sigset_t set = WatchedSignals();
  // Blocked first, so that none arrives between here and the signalfd with
  // its default action (which would end the program with its engines).
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const int signal_fd = signalfd(-1, &set, SFD_CLOEXEC);
  if (signal_fd < 0) return botwire::Error::Failure("signalfd: " + botwire::ErrnoText(errno));
  int stop[2];
  if (pipe2(stop, O_CLOEXEC) != 0) {
    const int err = errno;
    close(signal_fd);
    return botwire::Error::Failure("pipe: " + botwire::ErrnoText(err));
  }
  std::unique_ptr<SignalWatcher> made(
      new SignalWatcher(std::move(on_signal), signal_fd, stop[0], stop[1]));
  try {
    made->thread_ = std::thread([watching = made.get()] { watching->Watch(); });
  } catch (const std::system_error& e) {
    return botwire::Error::Failure(std::string("thread: ") + e.what());
  }
  *watcher = std::move(made);
  return botwire::Error();
}

SignalWatcher::SignalWatcher(std::function<void(int)> on_signal, int signal_fd, int stop_read,
                             int stop_write)
    : on_signal_(std::move(on_signal)),
      signal_fd_(signal_fd),
      stop_read_(stop_read),
      stop_write_(stop_write) {}

SignalWatcher::~SignalWatcher() {
  if (thread_.joinable()) {
    const char byte = 0;
    while (write(stop_write_, &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  close(signal_fd_);
  close(stop_read_);
  close(stop_write_);
}

void SignalWatcher::Watch() {
  for (;;) {
    pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {stop_read_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    signalfd_siginfo info{};
    const ssize_t n = read(signal_fd_, &info, sizeof info);
    if (n != static_cast<ssize_t>(sizeof info)) continue;
    int expected = 0;
    const int sig = static_cast<int>(info.ssi_signo);
    if (received_.compare_exchange_strong(expected, sig)) on_signal_(sig);
  }
}

}  // namespace botwire::supervise
