// The GTP session's memory against engines that write without bound: the
// peak resident size when the engine writes a given amount, beside the same
// with a sixteenth of it, in the same run:
//
//   line   one standard-error line (a line feed only at its very end) while
//          one command waits
//   flood  standard-error lines while one command waits
//   answer one answer line
//
// The session keeps lines to 64 KiB (max_line) and 1 MiB of standard error
// per reply (err_keep_bytes), without a cap on the answer
// (max_answer_bytes 0), so its memory must not grow with what the engine
// writes: the ratio stays near 1. Each run is a child process of its
// own (this program again, with --child), whose peak resident size its wait
// reports. A peak is known only once a whole run has ended, so the two
// sides of a row cannot share one run: the pairs are whole runs, one of
// each right after the other, the smaller first in every other pair
// (bench/peers/measured_run.h); each row is the median of the pairs'
// ratios, with their range.
//
//   session_bench           1 GiB line and answer, 256 MiB of flood, six
//                           pairs a row
//   session_bench --small   64 MiB line and answer, 32 MiB of flood, five
//                           pairs a row (also with BENCH_SMALL=1)
//
// Prints the "@row" lines of the suite's table (see bench/run.sh). Exits
// with 1 when a run does not end well; the figures never fail it.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/peers/child.h"
#include "bench/peers/measured_run.h"
#include "botwire/gtpsession.h"

namespace {

using namespace std::chrono_literals;

struct Sizes {
  int64_t line_bytes = int64_t{1} << 30;
  int64_t flood_bytes = int64_t{256} << 20;
};
Sizes sizes;
int pairs = 6;

// The child's work: one command to the test engine with `engine_args`, then
// its end. Exit status 0 when the command was answered.
int RunChild(const std::string& engine_args) {
  botwire::SessionOptions options;
  options.max_line = 64 << 10;
  options.err_keep_bytes = 1 << 20;
  // Without the answer's cap, which would end the engine of the long
  // answer line at 1 MiB: these rows show what max_line alone holds
  // (runaway_memory_bench measures the cap).
  options.max_answer_bytes = 0;
  std::shared_ptr<botwire::GTPSession> session;
  botwire::Error err = botwire::NewGTPSession(
      std::string(TESTENGINE_PATH) + " analysis=none " + engine_args, options, &session);
  if (!err.ok()) {
    std::fprintf(stderr, "session_bench: %s\n", err.text().c_str());
    return 1;
  }
  const botwire::Reply reply = session->Send("name", 600s);
  session->End();
  if (reply.Status != botwire::ReplyStatus::kOk) {
    std::fprintf(stderr, "session_bench: name: %s\n", reply.Text.c_str());
    return 1;
  }
  return 0;
}

// The peak resident size in KiB of a child run with `engine_args`; -1 when
// it did not end well.
int64_t PeakKiB(const std::string& engine_args) {
  bench::peers::Child child;
  std::string error;
  if (!child.Start("/proc/self/exe", {"--child", engine_args}, &error, /*null_output=*/true)) {
    std::fprintf(stderr, "session_bench: %s\n", error.c_str());
    return -1;
  }
  child.CloseInput();
  rusage usage{};
  const int status = child.Wait(&usage);
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "session_bench: the run with \"%s\" did not end well\n",
                 engine_args.c_str());
    return -1;
  }
  return usage.ru_maxrss;
}

std::string Size(int64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

bool MemoryRows() {
  // "flood N" lines average a little under 14 bytes at these counts.
  const struct {
    std::string figure;
    std::string arg;  // the test engine's argument, before the count
    int64_t bytes;
    int64_t per_count;  // bytes per unit of the count
  } rows[] = {
      {"stderr line", "hugeerr:name=", sizes.line_bytes, 1},
      {"of stderr lines", "flood:name=", sizes.flood_bytes, 14},
      {"answer line", "hugeout:name=", sizes.line_bytes, 1},
  };
  bool ok = true;
  for (const auto& row : rows) {
    const int64_t count = row.bytes / row.per_count;
    std::vector<double> peaks, floors;  // MB
    auto run = [](std::vector<double>* into, const std::string& engine_args, int64_t least) {
      const int64_t kib = PeakKiB(engine_args);
      into->push_back(static_cast<double>(kib) / 1024);
      return kib >= least;
    };
    if (!bench::peers::Interleave(
            pairs, {[&] { return run(&floors, row.arg + std::to_string(count / 16), 1); },
                    [&] { return run(&peaks, row.arg + std::to_string(count), 0); }})) {
      ok = false;
      continue;
    }
    bench::peers::PrintPairedRow(
        "memory: " + Size(row.bytes) + " " + row.figure + ": peak RSS / with " +
            Size(row.bytes / 16),
        floors, peaks, 1, "MB", 1.1);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv[2]);
  std::vector<char*> args(argv, argv + argc);
  if (bench::peers::SmallRun(&args)) {
    sizes = Sizes{int64_t{64} << 20, int64_t{32} << 20};
    pairs = 5;
  }
  return MemoryRows() ? 0 : 1;
}
