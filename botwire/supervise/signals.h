// Stop requests from outside: SIGINT (Ctrl-C), SIGTERM, SIGHUP (the
// terminal went away) and SIGQUIT, taken in a thread of their own.
//
// A SignalWatcher blocks those four signals in the thread that makes it
// (and in every thread started after it, which inherit the mask; the link
// starts engines with an empty mask) and reads them from a signalfd in a
// watcher thread. The first one calls `on_signal` with its number, once,
// from the watcher thread; later ones are taken and ignored, so a second
// Ctrl-C cannot cut the orderly end short. Nothing runs in a signal
// handler.
//
// Make it in main's flow before any other thread starts. The destructor
// stops and joins the watcher thread and closes its descriptors; the
// signals stay blocked (the program is ending, and a signal that arrives
// then must not kill it before its engines are gone).
#ifndef BOTWIRE_SUPERVISE_SIGNALS_H_
#define BOTWIRE_SUPERVISE_SIGNALS_H_

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "base/error.h"

namespace botwire::supervise {

class SignalWatcher {
 public:
  // Error texts: "signalfd: ERRNO TEXT", "pipe: ERRNO TEXT", "thread: TEXT".
  static botwire::Error New(std::function<void(int)> on_signal,
                               std::unique_ptr<SignalWatcher>* watcher);

  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;
  ~SignalWatcher();

  // The first signal taken, 0 before any. Any thread.
  int Received() const { return received_.load(); }

 private:
  SignalWatcher(std::function<void(int)> on_signal, int signal_fd, int stop_read, int stop_write);
  void Watch();

  const std::function<void(int)> on_signal_;
  const int signal_fd_;
  const int stop_read_, stop_write_;  // a pipe that wakes the watcher to end
  std::atomic<int> received_{0};
  std::thread thread_;  // started by New once the rest is in place
};

// The exit status of a program stopped by signal `sig`: 128 + sig (130 for
// SIGINT, 143 for SIGTERM).
inline int StoppedStatus(int sig) { return 128 + sig; }

}  // namespace botwire::supervise

#endif  // BOTWIRE_SUPERVISE_SIGNALS_H_
