#include "botwire/regress/regress.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/errno_text.h"
#include "base/error.h"
#include "base/fdio.h"
#include "base/file_lock.h"
#include "base/file_replace.h"
#include "base/mutex.h"
#include "base/thread_annotations.h"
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
// error (the first run), one that cannot be opened is (kIo, "cannot read
// PATH: ERRNO TEXT"). Only its sizes matter, so what cannot be read after
// the open, or lies past a few hundred megabytes, is left out.
botwire::Error ReadEarlier(const std::string& path, std::string* text) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return botwire::Error();
    return botwire::Error::Failure(botwire::ErrorCode::kIo,
                                   "cannot read " + path + ": " + botwire::ErrnoText(errno));
  }
  constexpr size_t kMost = 256 << 20;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text->size() > kMost) break;
    text->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return botwire::Error();
}

// Writes `text` as the whole file at `path`, through a temporary file.
botwire::Error WriteWhole(const std::string& path, const std::string& text) {
  const botwire::Error err = botwire::ReplaceFile(path, text);
  if (err.ok()) return err;
  return botwire::Error::Failure(err.code(), "cannot write " + path + ": " + err.text());
}

// Whether every output may be written where it is to go, before any engine
// starts: a refused one is a mistake on the command line, and the run
// would otherwise be lost at its end. Errors as WriteWhole's and
// CheckHtmlReport's.
botwire::Error CheckOutputs(const RegressOptions& options) {
  for (const std::string* path : {&options.results, &options.junit}) {
    if (path->empty()) continue;
    if (const botwire::Error target = botwire::CheckOutputTarget(*path); !target.ok()) {
      return botwire::Error::Failure(target.code(), "cannot write " + *path + ": " + target.text());
    }
  }
  if (!options.report.empty()) return CheckHtmlReport(options.report, options.files);
  return botwire::Error();
}

// The order to run the files in: the longest first by the earlier run,
// then those it does not know, in the order given.
std::vector<size_t> RunOrder(const std::vector<std::string>& files,
                             const std::map<std::string, double>& seconds) {
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < files.size(); ++i) order[i] = i;
  // -1 sorts below any measured time. For files a, b, c with known times b = 3 and c = 5 the order
  // is c, b, a; the stable sort keeps unknown files in the order given.
  auto known = [&](size_t i) {
    const auto it = seconds.find(files[i]);
    return it == seconds.end() ? -1.0 : it->second;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return known(a) > known(b); });
  return order;
}

// The progress line on a terminal. Any thread.
class Progress {
 public:
  Progress(size_t files) : files_(files), shown_(isatty(2) == 1) {}
  void FileDone(size_t tests) {
    if (!shown_) return;
    botwire::MutexLock lock(&mu_);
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
  botwire::Mutex mu_;
  size_t done_ GUARDED_BY(mu_) = 0;
  size_t tests_ GUARDED_BY(mu_) = 0;
};

// The files in their run order, handed to the workers one at a time, and
// the results they bring back, each printed as it comes. Any thread.
class FileQueue {
 public:
  FileQueue(std::vector<size_t> order, size_t files)
      : order_(std::move(order)), results_(files) {}

  // The index of the next file to run; none when every file is taken.
  std::optional<size_t> Take() {
    botwire::MutexLock lock(&mu_);
    if (next_ == order_.size()) return std::nullopt;
    return order_[next_++];
  }
  // Prints the line of the file at `index` and keeps its result.
  void Done(size_t index, FileResult result) {
    botwire::MutexLock lock(&mu_);
    botwire::WriteLine(1, FileLine(result));
    results_[index] = std::move(result);
  }
  // The results in the order the files were given, once every worker is
  // done.
  std::vector<FileResult> Results() {
    botwire::MutexLock lock(&mu_);
    return std::move(results_);
  }

 private:
  const std::vector<size_t> order_;
  botwire::Mutex mu_;
  size_t next_ GUARDED_BY(mu_) = 0;  // the next entry of order_ to take
  std::vector<FileResult> results_ GUARDED_BY(mu_);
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

  if (const botwire::Error outputs = CheckOutputs(options); !outputs.ok()) {
    Complain(outputs.text());
    return 2;
  }

  // From the read of the results file to its rename, no other run may
  // write it: one of the two would lose its results.
  std::unique_ptr<botwire::FileLock> results_lock;
  std::map<std::string, double> seconds;
  if (!options.results.empty()) {
    if (const botwire::Error locked = botwire::FileLock::Take(options.results, &results_lock);
        !locked.ok()) {
      Complain("-results " + options.results + ": " + locked.text());
      return 2;
    }
    std::string earlier;
    if (const botwire::Error read = ReadEarlier(options.results, &earlier); !read.ok()) {
      Complain(read.text());
      return 2;
    }
    seconds = FileSeconds(earlier);
  }

  RunSettings settings;
  settings.engine = options.engine;
  settings.command_time = options.command_time;
  settings.ignore_case = options.ignore_case;
  settings.only = options.only;
  settings.draw_positions = !options.report.empty();

  FileQueue queue(RunOrder(options.files, seconds), options.files.size());
  Progress progress(options.files.size());
  auto work = [&] {
    while (const std::optional<size_t> index = queue.Take()) {
      FileResult result = RunTstFile(options.files[*index], settings, &live);
      progress.FileDone(result.tests.size());
      queue.Done(*index, std::move(result));
    }
  };
  const size_t threads = std::min<size_t>(
      static_cast<size_t>(std::max<int64_t>(options.threads, 1)), options.files.size());
  std::vector<std::thread> workers;
  for (size_t i = 1; i < threads; ++i) workers.emplace_back(work);
  work();
  for (std::thread& t : workers) t.join();
  const std::vector<FileResult> results = queue.Results();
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
  auto check = [&status](const botwire::Error& written) {
    if (written.ok()) return;
    Complain(written.text());
    status = 2;
  };
  if (!options.results.empty()) {
    std::string lines;
    for (const FileResult& f : results) lines += ResultLines(f);
    check(WriteWhole(options.results, lines));
  }
  if (!options.junit.empty()) check(WriteWhole(options.junit, JunitXml(results)));
  if (!options.report.empty()) check(WriteHtmlReport(options.report, results));
  if (watcher->Received() != 0) return supervise::StoppedStatus(watcher->Received());
  return status;
}

}  // namespace botwire::regress
