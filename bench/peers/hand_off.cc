#include "bench/peers/hand_off.h"

#include <errno.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/fdio.h"

namespace bench::peers {

HandOff::HandOff(Child& child, bool collect_err)
    : child_(child), out_reader_([this] { ReadOut(); }) {
  if (collect_err) err_reader_ = std::thread([this] { ReadErr(); });
}

HandOff::~HandOff() { Stop(); }

bool HandOff::Exchange(std::string_view command, std::string* err_text) {
  {
    botwire::MutexLock lock(&mu_);
    armed_ = true;
    fired_ = false;
    err_text_.clear();
  }
  std::string line(command);
  line.push_back('\n');
  if (botwire::WriteAll(child_.in(), line) != 0) return false;
  botwire::MutexLock lock(&mu_);
  cv_.Wait(&mu_, [this]() REQUIRES(mu_) { return fired_ || out_ended_; });
  if (err_text != nullptr) *err_text = err_text_;
  return fired_;
}

void HandOff::Stop() {
  if (stopped_) return;
  stopped_ = true;
  child_.CloseInput();
  out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
}

double HandOff::ReaderSeconds() {
  botwire::MutexLock lock(&mu_);
  return reader_seconds_;
}

void HandOff::ReadOut() {
  ReadLines(child_.out(), [this](std::string_view line) {
    botwire::MutexLock lock(&mu_);
    if (!armed_ || line.find_first_of("=?") == std::string_view::npos) return;
    armed_ = false;
    fired_ = true;
    cv_.SignalAll();
  });
  botwire::MutexLock lock(&mu_);
  out_ended_ = true;
  cv_.SignalAll();
}

void HandOff::ReadErr() {
  ReadLines(child_.err(), [this](std::string_view line) {
    botwire::MutexLock lock(&mu_);
    if (armed_) err_text_.append(line);
  });
}

template <typename Deliver>
void HandOff::ReadLines(int fd, Deliver deliver) {
  std::string partial;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buf, static_cast<size_t>(n));
    for (size_t lf; (lf = chunk.find('\n')) != std::string_view::npos;) {
      partial.append(chunk.substr(0, lf + 1));
      deliver(std::string_view(partial));
      partial.clear();
      chunk.remove_prefix(lf + 1);
    }
    partial.append(chunk);
  }
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  botwire::MutexLock lock(&mu_);
  reader_seconds_ += seconds;
}

}  // namespace bench::peers
