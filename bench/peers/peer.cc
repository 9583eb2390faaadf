// bench_peer: the smallest GTP engine the benchmarks can stand behind, so
// that what they time is the program's side of the pipes.
//
// It reads command lines from standard input with plain read() calls and
// answers each one with a single write() on standard output:
//   version   "= 0.17\n\n"
//   genmove   the analysis (see below), then "= D4\n\n"
//   quit      "= \n\n", then it exits with status 0
//   anything  "= \n\n"
// It exits with status 0 at the end of its input.
//
// Arguments, each one word NAME=VALUE (unknown ones are ignored):
//   lines=N     analysis lines genmove writes on standard error, in one
//               write, right before its answer (default 2; see
//               analysis_text.h), as real engines do.
//   think=MS    milliseconds genmove sleeps before its answer (default 0)
//   errbytes=N  genmove first writes N bytes (rounded up to whole writes)
//               of other lines on standard error, lines of 100 bytes
//               without "->", in writes of 65,500 bytes
//   candbytes=N the same with candidate lines (analysis_text.h), in
//               writes of whole lines of at most 64 KiB
//   answer=N    genmove answers "= " and N bytes "x" on one line instead
//               of "= D4", written in pieces of 64 KiB
//   linger      after the end of input, stay alive until the parent
//               process is gone (then the kernel ends it), so that the
//               parent never reaps it and its CPU time never counts as the
//               parent's
#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "bench/peers/analysis_text.h"
#include "textutil/number.h"

namespace {

struct Config {
  int64_t lines = 2;
  int64_t think_ms = 0;
  int64_t err_bytes = 0;
  int64_t candidate_bytes = 0;
  int64_t answer_bytes = 0;
  bool linger = false;
};

void WriteFd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader is gone: nothing more to say
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void SleepNs(int64_t ns) {
  timespec left{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// 64 KiB of standard-error lines of 100 bytes that are no candidates.
std::string FillerLines() {
  std::string line = "info visits 12345 nodes 67890 ";
  line.resize(99, '.');
  line += '\n';
  std::string text;
  while (text.size() + line.size() <= 65536) text += line;
  return text;
}

// About 64 KiB of candidate lines, each a different one.
std::string CandidateLines() {
  std::string text;
  for (int64_t i = 0;; ++i) {
    const std::string line = bench::peers::AnalysisLine(i);
    if (text.size() + line.size() > 65536) return text;
    text += line;
  }
}

// Writes `piece` over and over, about `total` bytes in all (whole pieces,
// the last one cut at `total`).
void WriteRepeated(int fd, const std::string& piece, int64_t total) {
  for (int64_t left = total; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(piece.size())));
    WriteFd(fd, std::string_view(piece).substr(0, n));
    left -= static_cast<int64_t>(n);
  }
}

Config ReadArgs(int argc, char** argv) {
  Config c;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg == "linger") {
      c.linger = true;
      continue;
    }
    size_t eq = arg.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = arg.substr(0, eq);
    int64_t value = 0;
    // Out of range values are ignored, so that no product below overflows.
    if (textutil::ParseInt64(arg.substr(eq + 1), &value) != textutil::NumberStatus::kOk ||
        value < 0 || value > 4000000000) {
      continue;
    }
    if (name == "lines") c.lines = value;
    if (name == "think") c.think_ms = value;
    if (name == "errbytes") c.err_bytes = value;
    if (name == "candbytes") c.candidate_bytes = value;
    if (name == "answer") c.answer_bytes = value;
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const Config c = ReadArgs(argc, argv);
  if (c.linger) {
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) return 0;  // the parent went before the request
  }
  // Built once, so that a genmove costs this peer only its writes.
  const std::string analysis = bench::peers::AnalysisText(c.lines);
  const std::string filler = FillerLines();
  const std::string candidates = CandidateLines();

  std::string pending;
  char buf[4096];
  for (;;) {
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1) {
      std::string_view line(pending.data() + start, lf - start);
      if (line == "version") {
        WriteFd(1, "= 0.17\n\n");
      } else if (line.starts_with("genmove")) {
        const auto piece = static_cast<int64_t>(filler.size());
        WriteRepeated(2, filler, (c.err_bytes + piece - 1) / piece * piece);
        const auto block = static_cast<int64_t>(candidates.size());
        WriteRepeated(2, candidates, (c.candidate_bytes + block - 1) / block * block);
        if (!analysis.empty()) {
          WriteFd(2, analysis);
        }
        if (c.think_ms > 0) SleepNs(c.think_ms * 1000000);
        if (c.answer_bytes > 0) {
          WriteFd(1, "= ");
          WriteRepeated(1, std::string(65536, 'x'), c.answer_bytes);
          WriteFd(1, "\n\n");
        } else {
          WriteFd(1, "= D4\n\n");
        }
      } else if (line == "quit") {
        WriteFd(1, "= \n\n");
        return 0;
      } else {
        WriteFd(1, "= \n\n");
      }
    }
    pending.erase(0, start);
  }
  if (c.linger) {
    for (;;) pause();  // ended by the parent-death signal
  }
  return 0;
}
