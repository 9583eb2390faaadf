// demo_engine (installed as botwire-demo-engine): a small Go engine that
// speaks GTP version 2 on standard input and output, and writes the
// analysis of every genmove on standard error, one line per candidate,
// before the answer.
//
//   botwire-demo-engine [--playouts=N] [--seed=N] [--resign=PERCENT]
//                       [--pause-ms=N] [--help] [--version]
//
//   --playouts=N     search iterations per genmove, 1..1000000 (3000)
//   --seed=N         seed of the random playouts, a non-negative integer;
//                    by default a fresh one each run
//   --resign=PCT     resign below this win rate in percent, 0..100; 0 never
//                    resigns (10)
//   --pause-ms=N     milliseconds between the analysis and the answer,
//                    0..1000 (0: both go out at once)
//
//   --help           the usage below on standard output, then exit 0
//   --version        "botwire-demo-engine VERSION" on standard output, exit 0
//
// At the end of a game it answers final_status_list from playouts of the
// position (final_status.h) and kgs-genmove_cleanup, a genmove that takes
// dead stones off before it passes (cleanup.h). Told its clock
// (time_settings, kgs-time_settings, time_left), it searches within the
// share of it each move gets (time_budget.h).
//
// It ends at the end of its input or on "quit", with status 0; a bad
// argument ends it at once with status 2. Its messages name it by its
// installed name, whatever name it was started by.
#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "botwire/version.h"
#include "engines/demo/gtp_engine.h"
#include "textutil/number.h"

namespace {

using engines::demo::EngineSettings;
using engines::demo::GtpEngine;

// Longer command lines are refused whole; GTP lines are short.
constexpr size_t kMaxLine = 1 << 20;

struct Options {
  EngineSettings engine;
  int pause_ms = 0;
};

constexpr std::string_view kUsage =
    "usage: botwire-demo-engine [--playouts=N] [--seed=N] [--resign=PERCENT] "
    "[--pause-ms=N]\n";

// The answer to --help, in the layout help2man reads.
constexpr std::string_view kHelp =
    "Usage: botwire-demo-engine [OPTION]...\n"
    "A small Go engine for botwire: it speaks GTP version 2 on standard input\n"
    "and output, and writes the analysis of every genmove on standard error,\n"
    "one line per candidate move, before its answer.\n"
    "\n"
    "  --playouts=N     search iterations per genmove, 1..1000000 (3000)\n"
    "  --seed=N         seed of the random playouts, a non-negative integer;\n"
    "                   by default a fresh one each run\n"
    "  --resign=PCT     resign below this win rate in percent, 0..100; 0 never\n"
    "                   resigns (10)\n"
    "  --pause-ms=N     milliseconds between the analysis and the answer,\n"
    "                   0..1000 (0: both go out at once)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "At the end of a game, final_status_list names the dead stones (and the\n"
    "live ones, and those in seki) as its playouts judge them, one string per\n"
    "line, and kgs-genmove_cleanup plays as genmove but does not pass while\n"
    "stones of the opponent's that it judges dead can be taken off.\n"
    "\n"
    "Told its clock (time_settings, kgs-time_settings, time_left), a genmove\n"
    "searches within the share of it the move gets: fewer playouts when short\n"
    "of time, never more than --playouts.\n"
    "\n"
    "It ends at the end of its input or on \"quit\", with status 0; a bad\n"
    "argument ends it at once with status 2.\n";

// What ParseOptions asks of main.
enum class Start { kRun, kHelped, kRefused };

// Writes all of `bytes` to `fd`; a failed write (the reader is gone) drops
// the rest.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool ReadInt(std::string_view text, int64_t low, int64_t high, int64_t* out) {
  return textutil::ParseInt64(text, out) == textutil::NumberStatus::kOk && *out >= low &&
         *out <= high;
}

// Reads the arguments in order into `*options`. --help writes the help
// and ends the reading; a bad argument writes its message and the usage on
// standard error.
Start ParseOptions(int argc, char** argv, Options* options) {
  options->engine.seed = std::random_device{}();
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
      WriteAll(1, kHelp);
      return Start::kHelped;
    }
    if (arg == "--version") {
      WriteAll(1, "botwire-demo-engine " BOTWIRE_VERSION "\n");
      return Start::kHelped;
    }
    size_t eq = arg.find('=');
    std::string_view name = arg.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? "" : arg.substr(eq + 1);
    int64_t n = 0;
    double d = 0;
    if (name == "--playouts" && ReadInt(value, 1, 1000000, &n)) {
      options->engine.playouts = static_cast<int>(n);
    } else if (name == "--seed" && ReadInt(value, 0, INT64_MAX, &n)) {
      options->engine.seed = static_cast<uint64_t>(n);
    } else if (name == "--pause-ms" && ReadInt(value, 0, 1000, &n)) {
      options->pause_ms = static_cast<int>(n);
    } else if (name == "--resign" &&
               textutil::ParseFloat64(value, &d) == textutil::NumberStatus::kOk && d >= 0 &&
               d <= 100) {
      options->engine.resign_below = d / 100;
    } else {
      std::string message = "botwire-demo-engine: bad argument: ";
      message += arg;
      message += '\n';
      message += kUsage;
      WriteAll(2, message);
      return Start::kRefused;
    }
  }
  return Start::kRun;
}

// Answers one line; false when the engine should end.
bool Answer(GtpEngine& engine, std::string_view line, bool too_long, int pause_ms) {
  if (too_long) {
    WriteAll(1, "? line too long\n\n");
    return true;
  }
  GtpEngine::Reply reply = engine.Handle(line);
  if (!reply.analysis.empty()) {
    WriteAll(2, reply.analysis);
    if (pause_ms > 0) SleepMs(pause_ms);
  }
  WriteAll(1, reply.answer);
  return !reply.quit;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  Options options;
  switch (ParseOptions(argc, argv, &options)) {
    case Start::kRun:
      break;
    case Start::kHelped:
      return 0;
    case Start::kRefused:
      return 2;
  }
  GtpEngine engine(options.engine);

  std::string line;
  bool too_long = false;
  char buf[65536];
  for (;;) {
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buf, static_cast<size_t>(n));
    while (!chunk.empty()) {
      size_t lf = chunk.find('\n');
      std::string_view piece = chunk.substr(0, lf);
      if (!too_long && line.size() + piece.size() <= kMaxLine) {
        line.append(piece);
      } else {
        too_long = true;
        line.clear();
      }
      if (lf == std::string_view::npos) break;
      chunk.remove_prefix(lf + 1);
      if (!Answer(engine, line, too_long, options.pause_ms)) return 0;
      line.clear();
      too_long = false;
    }
  }
  // A last line without its line feed still counts.
  if (!line.empty() || too_long) Answer(engine, line, too_long, options.pause_ms);
  return 0;
}
