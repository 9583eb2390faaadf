// The engine link's architecture with nothing else, as a floor: one reader
// thread per stream of a child, handing lines to the caller's flow, which
// blocks on a condition variable until the answer line has come.
#ifndef BENCH_PEERS_HAND_OFF_H_
#define BENCH_PEERS_HAND_OFF_H_

#include <string>
#include <string_view>
#include <thread>

#include "base/mutex.h"
#include "bench/peers/child.h"

namespace bench::peers {

// Reads `child`'s standard output on a thread of its own and, with
// `collect_err`, its standard error on another. Every line is handed over
// under one lock: an output line with "=" or "?" fires the armed signal,
// an error line is appended to the collected text. `child` must outlive
// the hand-off. Exchange is for one flow at a time.
class HandOff {
 public:
  HandOff(Child& child, bool collect_err);
  HandOff(const HandOff&) = delete;
  HandOff& operator=(const HandOff&) = delete;
  // Stop, if it has not run.
  ~HandOff();

  // Arms the signal, writes `command` and a line feed, and blocks until
  // the answer line. Stores the error lines collected meanwhile in
  // *err_text when not null. False when the write fails or the output
  // ends first.
  bool Exchange(std::string_view command, std::string* err_text);

  // Closes the child's input and joins the readers, which end at the end
  // of their streams (the child must end at the end of its input).
  void Stop();

  // CPU seconds the reader threads used, summed as each ended; complete
  // after Stop.
  double ReaderSeconds();

 private:
  void ReadOut();
  void ReadErr();
  // Reads `fd` to its end, handing each line to `deliver`, then adds the
  // thread's CPU time to reader_seconds_.
  template <typename Deliver>
  void ReadLines(int fd, Deliver deliver);

  Child& child_;
  botwire::Mutex mu_;
  botwire::CondVar cv_;
  bool armed_ GUARDED_BY(mu_) = false;
  bool fired_ GUARDED_BY(mu_) = false;
  bool out_ended_ GUARDED_BY(mu_) = false;
  std::string err_text_ GUARDED_BY(mu_);
  double reader_seconds_ GUARDED_BY(mu_) = 0;
  bool stopped_ = false;  // the flow's own
  // Last: they start once everything above is ready.
  std::thread out_reader_;
  std::thread err_reader_;  // not started without collect_err
};

}  // namespace bench::peers

#endif  // BENCH_PEERS_HAND_OFF_H_
