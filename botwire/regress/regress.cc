#include "botwire/regress/regress.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/errno_text.h"
#include "base/fdio.h"
#include "botwire/supervise/crash_cleanup.h"
#include "botwire/supervise/live_engines.h"
#include "botwire/supervise/orphans.h"
#include "botwire/supervise/signals.h"
#include "botwire/regress/html_report.h"
#include "botwire/regress/junit.h"
#include "botwire/regress/results_file.h"
#include "botwire/regress/run_file.h"
#include "botwire/regress/summary_text.h"

namespace botwire::regress {
namespace {

using Clock = std::chrono::steady_clock;

void Complain(const std::string& text) {
  botwire::WriteLine(2, {"botwire-regress: ", text, "\n"});
}

// Reads an earlier results file, if there is one; a missing file is no
// error (the first run), anything else unreadable is.
bool ReadEarlier(const std::string& path, std::string* text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  // Only its sizes matter: a few megabytes at most.
  constexpr size_t kMost = 256 << 20;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text->size() > kMost) break;
    text->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// Writes `text` to PATH.tmp and renames it to PATH.
bool WriteWhole(const std::string& path, const std::string& text, std::string* error) {
  const std::string tmp = path + ".tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot write " + tmp + ": " + botwire::ErrnoText(errno);
    return false;
  }
  const int err = botwire::WriteAll(fd, text);
  const bool closed = close(fd) == 0;
  if (err != 0 || !closed) {
    *error = "cannot write " + tmp + ": " + botwire::ErrnoText(err != 0 ? err : errno);
    unlink(tmp.c_str());
    return false;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + tmp + " to " + path + ": " + botwire::ErrnoText(errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

// The order to run the files in: the longest first by the earlier run,
// then those it does not know, in the order given.
std::vector<size_t> RunOrder(const std::vector<std::string>& files,
                             const std::map<std::string, double>& seconds) {
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < files.size(); ++i) order[i] = i;
  auto known = [&](size_t i) {
    const auto it = seconds.find(files[i]);
    return it == seconds.end() ? -1.0 : it->second;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return known(a) > known(b); });
  return order;
}

class Progress {
 public:
  Progress(size_t files) : files_(files), shown_(isatty(2) == 1) {}
  void FileDone(size_t tests) {
    if (!shown_) return;
    std::lock_guard<std::mutex> lock(mu_);
    ++done_;
    tests_ += tests;
    botwire::WriteAll(2, "\r" + std::to_string(done_) + "/" + std::to_string(files_) +
                                " files, " + std::to_string(tests_) + " tests\x1b[K");
  }
  void Clear() {
    if (shown_) botwire::WriteAll(2, "\r\x1b[K");
  }

 private:
  const size_t files_;
  const bool shown_;
  std::mutex mu_;
  size_t done_ = 0, tests_ = 0;  // guarded by mu_
};

}  // namespace

int RunRegress(const RegressOptions& options) {
  const Clock::time_point start = Clock::now();
  supervise::InstallCrashCleanup();
  // What an engine leaves running outside its group comes to this program
  // and is ended with that engine's file (live_engines.h).
  if (botwire::Error made = supervise::BecomeChildSubreaper(); !made.ok()) {
    Complain(made.text());
    return 2;
  }
  supervise::LiveEngines live;
  std::unique_ptr<supervise::SignalWatcher> watcher;
  botwire::Error err =
      supervise::SignalWatcher::New([&live](int) { live.StopAll(); }, &watcher);
  if (!err.ok()) {
    Complain(err.text());
    return 2;
  }

  // Every file must be there before any engine starts: a wrong name is a
  // mistake on the command line, not a test result.
  for (const std::string& file : options.files) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      Complain("cannot read " + file + ": " + botwire::ErrnoText(errno));
      return 2;
    }
    close(fd);
  }

  std::map<std::string, double> seconds;
  if (!options.results.empty()) {
    std::string earlier;
    if (!ReadEarlier(options.results, &earlier)) {
      Complain("cannot read " + options.results + ": " + botwire::ErrnoText(errno));
      return 2;
    }
    seconds = FileSeconds(earlier);
  }
  const std::vector<size_t> order = RunOrder(options.files, seconds);

  RunSettings settings;
  settings.engine = options.engine;
  settings.command_time = options.command_time;
  settings.ignore_case = options.ignore_case;
  settings.only = options.only;
  settings.draw_positions = !options.report.empty();

  std::vector<FileResult> results(options.files.size());
  Progress progress(options.files.size());
  std::mutex mu;
  size_t next = 0;  // guarded by mu: the next entry of `order` to take
  auto work = [&] {
    for (;;) {
      size_t index;
      {
        std::lock_guard<std::mutex> lock(mu);
        if (next == order.size()) return;
        index = order[next++];
      }
      FileResult result = RunTstFile(options.files[index], settings, &live);
      progress.FileDone(result.tests.size());
      {
        std::lock_guard<std::mutex> lock(mu);
        botwire::WriteLine(1, FileLine(result));
        results[index] = std::move(result);
      }
    }
  };
  const size_t threads =
      std::min<size_t>(static_cast<size_t>(std::max<int64_t>(options.threads, 1)), order.size());
  std::vector<std::thread> workers;
  for (size_t i = 1; i < threads; ++i) workers.emplace_back(work);
  work();
  for (std::thread& t : workers) t.join();
  live.EndOrphans(SessionOptions().term_grace);
  progress.Clear();

  bool bad = false;
  std::string unexpected;
  for (const FileResult& f : results) {
    unexpected += UnexpectedLines(f);
    if (!f.start_error.empty()) bad = true;
    for (const TestResult& t : f.tests) bad = bad || IsBad(t.outcome);
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  botwire::WriteLine(1, unexpected + TotalLine(results, elapsed));

  int status = bad ? 1 : 0;
  std::string error;
  if (!options.results.empty()) {
    std::string lines;
    for (const FileResult& f : results) lines += ResultLines(f);
    if (!WriteWhole(options.results, lines, &error)) {
      Complain(error);
      status = 2;
    }
  }
  if (!options.junit.empty() && !WriteWhole(options.junit, JunitXml(results), &error)) {
    Complain(error);
    status = 2;
  }
  if (!options.report.empty() && !WriteHtmlReport(options.report, results, &error)) {
    Complain(error);
    status = 2;
  }
  if (watcher->Received() != 0) return supervise::StoppedStatus(watcher->Received());
  return status;
}

}  // namespace botwire::regress
