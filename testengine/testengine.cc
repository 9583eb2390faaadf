// testengine: a small GTP engine whose behaviour each test chooses.
//
// It reads command lines from standard input and answers on standard
// output, flushing after each answer; it ends at the end of its input (or on
// "quit"). Every answer is "= TEXT\n\n" unless an argument says otherwise.
// A command that begins with a number (a GTP id, "7 genmove b") is answered
// with that id after the mark ("=7 TEXT\n\n", "?7 ...") and is otherwise
// handled as the command without it; raw: answers are written as they are.
//
// Arguments, each one word (the driver splits its -shell text at white
// space, so values are percent-decoded: %20 a blank, %0A a line feed, %25 a
// percent sign, %00 a NUL byte; a "%" not followed by two hex digits stays):
//
//   version=TEXT        answer to "version" (default 0.17)
//   fail=NAME           answer "? failed NAME\n\n" to every command whose
//                       first word is NAME (repeatable)
//   move=VERTEX         answer to genmove (default Q16)
//   moves=V1,V2,...     answers to genmove, cycling through the list (any
//                       text: vertices, pass, resign)
//   cleanup=V1,V2,...   answers to kgs-genmove_cleanup, cycling through the
//                       list as moves= does for genmove (default: the
//                       answers of genmove, from its own place in moves=).
//                       Either way the engine lists kgs-genmove_cleanup
//                       only when list_commands is given by answer:
//   analysis=v17|old|none|TEXT
//                       what genmove writes on standard error before its
//                       answer: v17 writes `lines` candidate lines in the
//                       0.17 form ("  F5 ->      12 (V: 52.97%) (LCB: 48.84%)
//                       (N:  0.30%) PV: F5 O4"), old the form without LCB
//                       (" Q16 ->    1234 (V: 52.50%) (N: 12.25%) PV: Q16 D4
//                       Q3 R5"), none nothing, anything else those exact
//                       bytes (default v17)
//   lines=N             candidate lines for v17 and old (default 2)
//   pause=MS            milliseconds genmove waits after its analysis and
//                       before its answer (default 0: both go out at once,
//                       as real engines write them). The analysis and the
//                       pause come before exit=, kill= and closeout= act on
//                       a genmove.
//   raw:NAME=BYTES      write exactly BYTES on standard output instead of the
//                       normal answer to command NAME
//   longline:NAME=N     answer NAME with "= " followed by N 'x' bytes and
//                       "\n\n"
//   answer:NAME=TEXT    answer NAME with TEXT ("= TEXT\n\n"). Without
//                       answer:list_commands=, list_commands names GTP 2's
//                       required commands and time_settings and time_left,
//                       as an engine that keeps a clock does
//   envanswer:NAME=VAR  answer NAME with the value of environment variable
//                       VAR as the engine was started with it ("" unset)
//   multiline:NAME=N    answer NAME with N lines "line 1" to "line N"
//                       ("= line 1\nline 2\n...line N\n\n"; N at most 1000)
//   nameis=TEXT         answer to "name" (default empty)
//   illegal=VERTEX      refuse "play COLOUR VERTEX" with "? illegal move\n\n"
//                       (repeatable; letters compared without case)
//   hang=NAME:K         never answer the K-th command named NAME (counted
//                       from 1; "*" counts all commands), and keep reading;
//                       a hung "quit" does not end the engine. A hung genmove
//                       still writes its analysis.
//   late=NAME:K         hold back the answer to the K-th NAME and write it
//                       when the next command line arrives, before handling
//                       that command: a late answer, whatever the speed
//   noid                answer without the id, as engines do that do not
//                       echo it
//   exit=NAME:K:STATUS  on the K-th command named NAME (counted from 1), exit
//                       with STATUS before answering; exit=start:0:STATUS
//                       exits at start-up (after stderr= and stdout=)
//   kill=NAME:K:SIGNAL  the same, but raise(SIGNAL) instead; SIGNAL is a
//                       number or a name such as KILL or SIGSEGV. The process
//                       makes itself non-dumpable first, so no core is left
//                       behind. kill=start:0:SIGNAL works as for exit.
//   exitafter=NAME:K:STATUS, killafter=NAME:K:SIGNAL
//                       as exit= and kill=, but after the K-th NAME has been
//                       answered (and its errafter: text written): the engine
//                       ends between two commands
//   dumpcore            kill= and killafter= leave the process dumpable and
//                       first raise its core-size limit to the hard limit,
//                       so that a signal that dumps core can leave one (in
//                       the working directory, where the system's core
//                       pattern puts it)
//   flood:NAME=N        before answering NAME (for genmove: before its
//                       analysis), write N lines "flood 1\n", "flood 2\n", ...
//                       on standard error; flood:start=N writes them at
//                       start-up, before stderr= and stdout=
//   closeout=NAME:K     on the K-th command named NAME, close standard
//                       output instead of answering, and keep running
//   errafter:NAME=TEXT  after answering NAME, write TEXT on standard error
//   log=PATH            append every line received (raw, with its line feed;
//                       a last piece without one as it is) to PATH, one
//                       write per line
//   stamp=PATH          for each genmove it answers, append "PID READ_NS
//                       WRITE_NS\n" to PATH in one write(2) on an O_APPEND
//                       descriptor: CLOCK_MONOTONIC nanoseconds right after
//                       the read(2) that brought the command's line feed and
//                       right before the write(2) of its answer. WRITE_NS -
//                       READ_NS is the engine's own part of the move (its
//                       analysis, pause and thinking included); whoever timed
//                       the move from its own write to its own read spent the
//                       rest. Engines may share PATH: each line is one write.
//                       An answer held back by late= or replaced by raw: is
//                       not stamped.
//   linger              after the end of input, keep running (blocked in
//                       pause()) until killed
//   stderr=TEXT         write TEXT on standard error at start-up
//   stdout=TEXT         write TEXT on standard output at start-up
//   think=PERMILLE      genmove thinks (sleeps, after its analysis) this many
//                       thousandths of the time the last "time_left COLOUR
//                       T S" gave its colour: of T/S seconds in overtime
//                       (S > 0), of T in main time; nothing before any
//                       time_left
//   overrun=K:MS        the K-th genmove thinks MS milliseconds more, to run
//                       out of time on purpose (repeatable)
//   keepsigpipe         leave SIGPIPE as inherited instead of ignoring it
//                       (for tests that look at the dispositions the engine
//                       was started with)
//
// Processes it leaves behind (for the tests of what outlives an engine):
//
//   spawn=KIND:SECONDS[:FLAG...]
//                       at start-up, before anything else, start a sleeper
//                       that sleeps SECONDS and exits (repeatable). KIND:
//                         group   a child in the engine's process group
//                         setsid  a child that runs setsid, so it leaves the
//                                 engine's process group and session; it
//                                 stays the engine's child (never reaped by
//                                 it) until the engine ends
//                         daemon  a child that runs setsid, starts the
//                                 sleeper and exits at once (the engine
//                                 reaps it): the sleeper has lost its parent
//                                 from the start, as a daemon has
//                       FLAGs: ignoreterm (the sleeper ignores SIGTERM),
//                       bare (the sleeper runs /bin/sleep with an empty
//                       environment instead of sleeping itself), spin (the
//                       sleeper first uses 300 ms of CPU time, before it is
//                       in place, so that whoever ends it finds that much). The sleeper
//                       keeps the engine's standard input, output and error
//                       open, as a child started with "&" in a shell does.
//   spawnlog=PATH       append each sleeper's pid and a line feed to PATH
//                       once the sleeper is in place (its SIGTERM ignored,
//                       its exec run), before start-up goes on
//
// Engines that stop reading or write without bound:
//
//   deaf=NAME:K         after answering the K-th command named NAME, never
//                       read standard input again and keep running (blocked
//                       in pause() until a signal ends it), so that its
//                       input pipe fills; deaf=start:0 never reads at all
//   resume=SIGNAL       a deaf engine reads again once SIGNAL (a number or a
//                       name such as USR1) arrives: an engine that stalls
//                       and comes back. The signal is blocked from start-up
//                       on and taken only while the engine does not read,
//                       so one sent early is not lost
//   closein=NAME:K      on the K-th command named NAME, close standard
//                       input, answer it and keep running (blocked in
//                       pause() until a signal ends it): every write after
//                       that answer fails with a broken pipe while the
//                       engine lives
//   fillin[=PATH]       at start-up, fill its own input pipe to the brim
//                       (writing to it through /proc/self/fd/0) and never
//                       read: the next write to its input blocks at once, as
//                       it does for an engine that stopped reading long ago.
//                       With PATH, then append the line "filled" to PATH.
//   hugeerr:NAME=N      before answering NAME, write one line of N 'e' bytes
//                       and a line feed on standard error, in pieces (N up to
//                       2^40; hugeerr:start=N at start-up)
//   hugeout:NAME=N      answer NAME with "= ", N 'x' bytes and "\n\n", in
//                       pieces (N up to 2^40): an answer line of any length
//                       without holding it
//
// Analysis without bound:
//
//   analysisflood=N     before its analysis, each genmove writes N candidate
//                       lines on standard error, in pieces (N up to 2^40),
//                       in the form of analysis= (the older form for old,
//                       the 0.17 form otherwise), their moves cycling
//                       through a few vertices and their visits through 1
//                       to 200: fewer than any line of v17 or old, so the
//                       best candidate of the move is still analysis='s
//
// Engines that use CPU in processes of their own:
//
//   busy=MS[:N]         each genmove, after its thinking, starts N children
//                       (default 1, at most 64) that each spin until they
//                       have used MS milliseconds of CPU time, and waits for
//                       them all before answering: its search runs in
//                       children it reaps, as an engine script's does
//
// Engines of a chosen strength (tournaments, sequential tests):
//
//   resignrate=PERMILLE in this many thousandths of its games (of its
//                       starts: the match starts an engine per game) the
//                       engine answers every genmove with "resign"; in the
//                       others it plays as the other arguments say. The
//                       k-th start resigns when splitmix64(seed + k) mod
//                       1000 < PERMILLE, so a seed fixes the games
//   seed=N              the seed of that choice (default 1)
//   seedfile=PATH       where the starts are counted: at start-up the
//                       engine reads the count in PATH (none: 0), adds 1
//                       for k and writes it back, under an flock of the
//                       file; without it every start has k = 1
//
// In exit=, kill= and closeout= the NAME "*" matches every command, and K
// then counts all commands. An argument that is none of these (a word
// above misspelt, a word without its "=") is refused before anything else
// is done: the engine writes 'testengine: unknown argument "ARG"' and a line
// feed on standard error and exits with status 2. Empty input lines
// are ignored; a carriage return before the line feed is not part of the
// command. Known commands besides those above: "quit" answers "= " and
// exits with status 0; every other command answers "= ".
//
// The engine never crashes by itself: SIGPIPE is ignored (unless
// keepsigpipe) and failed writes are dropped.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// The default answer to list_commands.
constexpr const char* kListedCommands =
    "protocol_version\nname\nversion\nknown_command\nlist_commands\nquit\nboardsize\n"
    "clear_board\nkomi\nplay\ngenmove\ntime_settings\ntime_left";

void WriteFd(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A non-negative decimal number, or `fallback` when the text is none (or
// too large).
int64_t ToNumber(const std::string& text, int64_t fallback) {
  if (text.empty() || text.size() > 12) return fallback;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::vector<std::string> SplitRaw(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == sep) {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);
  return parts;
}

int SignalNumber(std::string name) {
  int64_t number = ToNumber(name, -1);
  if (number > 0 && number < 65) return static_cast<int>(number);
  if (name.rfind("SIG", 0) == 0) name = name.substr(3);
  static const struct {
    const char* name;
    int number;
  } kSignals[] = {{"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT},
                  {"ILL", SIGILL},   {"TRAP", SIGTRAP}, {"ABRT", SIGABRT},
                  {"BUS", SIGBUS},   {"FPE", SIGFPE},   {"KILL", SIGKILL},
                  {"USR1", SIGUSR1}, {"SEGV", SIGSEGV}, {"USR2", SIGUSR2},
                  {"PIPE", SIGPIPE}, {"ALRM", SIGALRM}, {"TERM", SIGTERM}};
  for (const auto& s : kSignals) {
    if (name == s.name) return s.number;
  }
  return SIGKILL;
}

std::string Upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// The words of a command line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    size_t begin = line.find_first_not_of(" \t", i);
    if (begin == std::string::npos) break;
    size_t end = line.find_first_of(" \t", begin);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(begin, end - begin));
    i = end;
  }
  return words;
}

bool IsNumber(const std::string& word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

void SleepMs(int64_t ms) {
  if (ms <= 0) return;
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// A point where the engine stops: exit, kill or close its standard output.
struct Trigger {
  enum Kind { kExit, kKill, kCloseOut } kind;
  std::string name;  // command name, "*" or "start"
  int64_t k;
  int value;  // exit status or signal number
  bool after_answer = false;  // exitafter=, killafter=
};

// A sleeper to start at start-up (spawn=).
struct Spawn {
  enum Kind { kGroup, kSetsid, kDaemon } kind;
  int64_t seconds;
  bool ignore_term = false;
  bool bare = false;
  bool spin = false;
};

struct Config {
  std::string version = "0.17";
  std::vector<std::string> fails;
  std::vector<std::string> moves{"Q16"};
  std::vector<std::string> cleanup_moves;  // empty: as genmove
  std::string analysis = "v17";
  int64_t lines = 2;
  int64_t pause_ms = 0;
  std::map<std::string, std::string> raw;
  std::map<std::string, std::string> answers;
  std::map<std::string, int64_t> multiline;
  std::string name;
  std::vector<std::string> illegal;
  std::vector<std::pair<std::string, int64_t>> hangs;
  std::vector<std::pair<std::string, int64_t>> lates;
  bool no_id = false;
  std::map<std::string, std::string> err_after;
  std::vector<Trigger> triggers;
  std::string log_path;
  std::string stamp_path;
  bool linger = false;
  bool dump_core = false;
  std::map<std::string, int64_t> floods;
  std::string start_stderr;
  std::string start_stdout;
  std::vector<Spawn> spawns;
  std::string spawn_log;
  std::pair<std::string, int64_t> deaf{"", -1};
  int resume_signal = 0;  // resume=: 0 for none
  std::pair<std::string, int64_t> close_in{"", -1};
  bool fill_input = false;
  std::string filled_path;
  std::map<std::string, int64_t> huge_err;
  std::map<std::string, int64_t> huge_out;
  int64_t think_permille = 0;
  std::vector<std::pair<int64_t, int64_t>> overruns;  // genmove number, ms
  int64_t analysis_flood = 0;  // analysisflood=: candidate lines before the analysis
  int64_t busy_ms = 0;        // busy=: CPU milliseconds per child
  int64_t busy_children = 1;  // busy=: children per genmove
  int64_t resign_permille = 0;  // resignrate=
  uint64_t seed = 1;
  std::string seed_file;
};

// The arguments read, and the first one that is none of those above.
struct Args {
  Config config;
  std::optional<std::string> unknown;
};

Args ParseArgs(int argc, char** argv) {
  Args args;
  Config& c = args.config;
  auto refuse = [&args](const std::string& arg) {
    args.unknown = arg;
    return std::move(args);
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "keepsigpipe") continue;  // main's, read before anything else
    if (arg == "linger") {
      c.linger = true;
      continue;
    }
    if (arg == "dumpcore") {
      c.dump_core = true;
      continue;
    }
    if (arg == "fillin") {
      c.fill_input = true;
      continue;
    }
    if (arg == "noid") {
      c.no_id = true;
      continue;
    }
    size_t eq = arg.find('=');
    if (eq == std::string::npos) return refuse(arg);
    std::string key = arg.substr(0, eq);
    std::string raw_value = arg.substr(eq + 1);
    std::string value = Decode(raw_value);
    if (key == "version") {
      c.version = value;
    } else if (key == "fail") {
      c.fails.push_back(value);
    } else if (key == "move") {
      c.moves = {value};
    } else if (key == "moves") {
      c.moves.clear();
      for (const std::string& m : SplitRaw(raw_value, ',')) c.moves.push_back(Decode(m));
    } else if (key == "cleanup") {
      c.cleanup_moves.clear();
      for (const std::string& m : SplitRaw(raw_value, ',')) c.cleanup_moves.push_back(Decode(m));
    } else if (key == "analysis") {
      c.analysis = value;
    } else if (key == "lines") {
      c.lines = ToNumber(value, 2);
      if (c.lines > 1000) c.lines = 1000;
    } else if (key == "pause") {
      c.pause_ms = ToNumber(value, 0);
    } else if (key == "resignrate") {
      c.resign_permille = std::min<int64_t>(ToNumber(value, 0), 1000);
    } else if (key == "seed") {
      c.seed = static_cast<uint64_t>(ToNumber(value, 1));
    } else if (key == "seedfile") {
      c.seed_file = value;
    } else if (key == "think") {
      c.think_permille = ToNumber(value, 0);
    } else if (key == "overrun") {
      const size_t colon = value.find(':');
      if (colon != std::string::npos) {
        c.overruns.emplace_back(ToNumber(value.substr(0, colon), 0),
                                ToNumber(value.substr(colon + 1), 0));
      }
    } else if (key == "busy") {
      const size_t colon = value.find(':');
      c.busy_ms = std::min<int64_t>(ToNumber(value.substr(0, colon), 0), 3600000);
      if (colon != std::string::npos) {
        c.busy_children = std::clamp<int64_t>(ToNumber(value.substr(colon + 1), 1), 1, 64);
      }
    } else if (key.rfind("raw:", 0) == 0) {
      c.raw[Decode(key.substr(4))] = value;
    } else if (key.rfind("longline:", 0) == 0) {
      int64_t n = ToNumber(value, 0);
      if (n > (int64_t{1} << 28)) n = int64_t{1} << 28;
      c.answers[Decode(key.substr(9))] = std::string(static_cast<size_t>(n), 'x');
    } else if (key.rfind("answer:", 0) == 0) {
      c.answers[Decode(key.substr(7))] = value;
    } else if (key.rfind("envanswer:", 0) == 0) {
      const char* set = getenv(value.c_str());
      c.answers[Decode(key.substr(10))] = set != nullptr ? set : "";
    } else if (key.rfind("multiline:", 0) == 0) {
      c.multiline[Decode(key.substr(10))] = std::min<int64_t>(ToNumber(value, 1), 1000);
    } else if (key == "nameis") {
      c.name = value;
    } else if (key == "illegal") {
      c.illegal.push_back(Upper(value));
    } else if (key == "hang" || key == "late") {
      std::vector<std::string> parts = SplitRaw(raw_value, ':');
      (key == "hang" ? c.hangs : c.lates)
          .emplace_back(Decode(parts[0]), parts.size() > 1 ? ToNumber(parts[1], 1) : 1);
    } else if (key.rfind("errafter:", 0) == 0) {
      c.err_after[Decode(key.substr(9))] = value;
    } else if (key.rfind("flood:", 0) == 0) {
      c.floods[Decode(key.substr(6))] = ToNumber(value, 0);
    } else if (key == "exit" || key == "kill" || key == "closeout" || key == "exitafter" ||
               key == "killafter") {
      std::vector<std::string> parts = SplitRaw(raw_value, ':');
      Trigger t;
      t.kind = key.rfind("exit", 0) == 0   ? Trigger::kExit
               : key.rfind("kill", 0) == 0 ? Trigger::kKill
                                           : Trigger::kCloseOut;
      t.after_answer = key.ends_with("after");
      if (parts.size() < 2) continue;
      t.name = Decode(parts[0]);
      t.k = ToNumber(parts[1], 1);
      t.value = 0;
      if (t.kind == Trigger::kExit) {
        t.value = parts.size() > 2 ? static_cast<int>(ToNumber(parts[2], 1) & 0xff) : 1;
      } else if (t.kind == Trigger::kKill) {
        t.value = parts.size() > 2 ? SignalNumber(Decode(parts[2])) : SIGKILL;
      }
      c.triggers.push_back(t);
    } else if (key == "fillin") {
      c.fill_input = true;
      c.filled_path = value;
    } else if (key == "deaf" || key == "closein") {
      std::vector<std::string> parts = SplitRaw(raw_value, ':');
      std::pair<std::string, int64_t> pick{Decode(parts[0]),
                                           parts.size() > 1 ? ToNumber(parts[1], 1) : 1};
      (key == "deaf" ? c.deaf : c.close_in) = std::move(pick);
    } else if (key == "resume") {
      c.resume_signal = SignalNumber(value);
    } else if (key.rfind("hugeerr:", 0) == 0 || key.rfind("hugeout:", 0) == 0) {
      int64_t n = std::min<int64_t>(ToNumber(value, 0), int64_t{1} << 40);
      (key[4] == 'e' ? c.huge_err : c.huge_out)[Decode(key.substr(8))] = n;
    } else if (key == "analysisflood") {
      c.analysis_flood = std::min<int64_t>(ToNumber(value, 0), int64_t{1} << 40);
    } else if (key == "log") {
      c.log_path = value;
    } else if (key == "stamp") {
      c.stamp_path = value;
    } else if (key == "stderr") {
      c.start_stderr = value;
    } else if (key == "stdout") {
      c.start_stdout = value;
    } else if (key == "spawn") {
      std::vector<std::string> parts = SplitRaw(value, ':');
      Spawn spawn;
      if (parts[0] == "group") {
        spawn.kind = Spawn::kGroup;
      } else if (parts[0] == "setsid") {
        spawn.kind = Spawn::kSetsid;
      } else if (parts[0] == "daemon") {
        spawn.kind = Spawn::kDaemon;
      } else {
        continue;
      }
      spawn.seconds = parts.size() > 1 ? ToNumber(parts[1], 60) : 60;
      for (size_t i = 2; i < parts.size(); ++i) {
        spawn.ignore_term = spawn.ignore_term || parts[i] == "ignoreterm";
        spawn.bare = spawn.bare || parts[i] == "bare";
        spawn.spin = spawn.spin || parts[i] == "spin";
      }
      c.spawns.push_back(spawn);
    } else if (key == "spawnlog") {
      c.spawn_log = value;
    } else {
      return refuse(arg);
    }
  }
  return args;
}

// The sleeper of spawn=: never returns. `ready` is closed once it sleeps
// as what it is (for bare: by its exec, being close-on-exec).
[[noreturn]] void Sleeper(const Spawn& spawn, int ready) {
  if (spawn.ignore_term) signal(SIGTERM, SIG_IGN);
  if (spawn.spin) {
    timespec used{};
    do {
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    } while (int64_t{used.tv_sec} * 1000000000 + used.tv_nsec < 300000000);
  }
  if (spawn.bare) {
    const std::string seconds = std::to_string(spawn.seconds);
    char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>(seconds.c_str()),
                          nullptr};
    char* const envp[] = {nullptr};
    execve("/bin/sleep", argv, envp);
    _exit(127);
  }
  close(ready);
  SleepMs(spawn.seconds * 1000);
  _exit(0);
}

void AppendPid(const std::string& path, pid_t pid) {
  if (path.empty()) return;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  WriteFd(fd, std::to_string(pid) + "\n");
  close(fd);
}

// Forks the sleeper of `spawn` (in a session of its own with
// `new_session`) and returns its pid once it sleeps as what it is (a bare
// one has run its exec), or -1.
pid_t ForkSleeper(const Spawn& spawn, bool new_session) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t sleeper = fork();
  if (sleeper == 0) {
    close(ready[0]);
    if (new_session) setsid();
    Sleeper(spawn, ready[1]);
  }
  close(ready[1]);
  char byte;
  while (sleeper > 0 && read(ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  return sleeper;
}

// Starts the sleeper of `spawn`; its pid is in the spawn log once this
// returns.
void StartSleeper(const Spawn& spawn, const std::string& log) {
  if (spawn.kind != Spawn::kDaemon) {
    const pid_t sleeper = ForkSleeper(spawn, spawn.kind == Spawn::kSetsid);
    if (sleeper > 0) AppendPid(log, sleeper);
    return;
  }
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    setsid();
    const pid_t sleeper = ForkSleeper(spawn, false);
    if (sleeper > 0) AppendPid(log, sleeper);
    _exit(0);
  }
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Lets a signal that dumps core leave one: the soft core-size limit goes up
// to the hard one.
void AllowCore() {
  rlimit limit;
  if (getrlimit(RLIMIT_CORE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_CORE, &limit);
}

// Carries out a trigger. Returns only for kCloseOut.
void Fire(const Trigger& t, bool dump_core) {
  switch (t.kind) {
    case Trigger::kExit:
      _exit(t.value);
    case Trigger::kKill:
      if (dump_core) {
        AllowCore();
      } else {
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
      }
      signal(t.value, SIG_DFL);
      raise(t.value);
      // A signal whose default is to be ignored, or a stop that was
      // continued, ends up here: leave anyway.
      _exit(128 + t.value);
    case Trigger::kCloseOut:
      close(1);
      return;
  }
}

std::string CandidateLines(const Config& c) {
  static const char* kVertices[] = {"Q16", "D4", "F5", "O4", "C3", "R17", "K10", "pass"};
  const size_t nv = sizeof(kVertices) / sizeof(kVertices[0]);
  std::string out;
  for (int64_t i = 0; i < c.lines; ++i) {
    const char* v = kVertices[static_cast<size_t>(i) % nv];
    const char* next = kVertices[static_cast<size_t>(i + 1) % nv];
    char line[256];
    int visits = static_cast<int>(1234 - 10 * (i % 100));
    if (c.analysis == "v17") {
      snprintf(line, sizeof line, "%4s -> %7d (V: %5.2f%%) (LCB: %5.2f%%) (N: %5.2f%%) PV: %s %s\n",
               v, visits, 52.97, 48.84, 0.30, v, next);
    } else {
      snprintf(line, sizeof line, "%4s -> %7d (V: %5.2f%%) (N: %5.2f%%) PV: %s %s Q3 R5\n", v,
               visits, 52.50, 12.25, v, next);
    }
    out += line;
  }
  return out;
}

int64_t CountStart(const std::string& path);
bool ResignsGame(const Config& c, int64_t k);

class Engine {
 public:
  explicit Engine(Config config) : c_(std::move(config)) {
    if (c_.resign_permille > 0) resigns_ = ResignsGame(c_, CountStart(c_.seed_file));
    if (!c_.log_path.empty()) {
      log_fd_ = open(c_.log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    if (!c_.stamp_path.empty()) {
      stamp_fd_ = open(c_.stamp_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    if (c_.resume_signal != 0) {
      // Blocked until StopReading waits for it, so that it cannot come
      // between a look at the flag and the wait.
      struct sigaction sa {};
      sa.sa_handler = [](int) { resumed_ = 1; };
      sigemptyset(&sa.sa_mask);
      sigaction(c_.resume_signal, &sa, nullptr);
      sigset_t block;
      sigemptyset(&block);
      sigaddset(&block, c_.resume_signal);
      sigprocmask(SIG_BLOCK, &block, &reading_mask_);
    }
  }

  void Run() {
    for (const Spawn& spawn : c_.spawns) StartSleeper(spawn, c_.spawn_log);
    Flood("start");
    HugeErr("start");
    if (!c_.start_stderr.empty()) WriteFd(2, c_.start_stderr);
    if (!c_.start_stdout.empty()) WriteFd(1, c_.start_stdout);
    for (const Trigger& t : c_.triggers) {
      if (t.name == "start" && t.k == 0) Fire(t, c_.dump_core);
    }
    if (c_.deaf.first == "start") StopReading();
    if (c_.fill_input) {
      FillInput();
      if (!c_.filled_path.empty()) {
        const int fd = open(c_.filled_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
          WriteFd(fd, "filled\n");
          close(fd);
        }
      }
      StopReading();
    }
    std::string pending;
    char buf[4096];
    for (;;) {
      ssize_t n = read(0, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      read_ns_ = MonotonicNs();  // every line this read completes arrived now
      pending.append(buf, static_cast<size_t>(n));
      size_t start = 0;
      for (;;) {
        size_t lf = pending.find('\n', start);
        if (lf == std::string::npos) break;
        HandleLine(pending.substr(start, lf + 1 - start));
        start = lf + 1;
      }
      pending.erase(0, start);
    }
    if (!pending.empty() && log_fd_ >= 0) WriteFd(log_fd_, pending);
    if (c_.linger) {
      for (;;) pause();
    }
  }

 private:
  void HandleLine(const std::string& raw_line) {
    if (log_fd_ >= 0) WriteFd(log_fd_, raw_line);
    std::string line = raw_line.substr(0, raw_line.size() - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!held_.empty()) {
      WriteFd(1, held_);
      held_.clear();
    }
    std::vector<std::string> words = Words(line);
    id_.clear();
    if (!words.empty() && IsNumber(words[0])) {
      if (!c_.no_id) id_ = words[0];
      words.erase(words.begin());
    }
    if (words.empty()) return;
    const std::string name = words[0];

    int64_t nth = ++count_[name];
    ++total_;
    // The flood and the analysis come first, so that an engine that then
    // exits or is killed has written them.
    Flood(name);
    HugeErr(name);
    if (name == "time_left" && words.size() >= 4) {
      time_left_[Upper(words[1]).substr(0, 1)] = {ToNumber(words[2], 0), ToNumber(words[3], 0)};
    }
    if (name == "genmove") {
      Analysis();
      Think(words.size() > 1 ? Upper(words[1]).substr(0, 1) : "", nth);
      Busy();
    }
    // Whether an argument's NAME:K picks this command.
    const auto picks = [&](const std::string& n, int64_t k) {
      return n == "*" ? k == total_ : (n == name && k == nth);
    };
    for (const Trigger& t : c_.triggers) {
      if (!t.after_answer && picks(t.name, t.k)) {
        Fire(t, c_.dump_core);
        return;  // closeout: this command gets no answer
      }
    }
    const auto listed = [&](const std::vector<std::pair<std::string, int64_t>>& list) {
      for (const auto& [n, k] : list) {
        if (picks(n, k)) return true;
      }
      return false;
    };
    if (listed(c_.hangs)) return;
    // Closed before the answer goes out, so that whoever reads the answer
    // finds the input closed already.
    const bool closed_in = picks(c_.close_in.first, c_.close_in.second);
    if (closed_in) close(0);
    holding_ = listed(c_.lates);
    stamping_ = name == "genmove" && stamp_fd_ >= 0;
    Answer(words);
    holding_ = false;
    stamping_ = false;
    auto after = c_.err_after.find(name);
    if (after != c_.err_after.end()) WriteFd(2, after->second);
    for (const Trigger& t : c_.triggers) {
      if (t.after_answer && picks(t.name, t.k)) Fire(t, c_.dump_core);
    }
    if (picks(c_.deaf.first, c_.deaf.second)) StopReading();
    if (closed_in) {
      for (;;) pause();
    }
  }

  // Writes into its own input pipe until it is full. Pieces of one page
  // fill each of the pipe's buffers whole, so not a byte more fits.
  static void FillInput() {
    const int fd = open("/proc/self/fd/0", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    const std::string page(4096, '#');
    while (write(fd, page.data(), page.size()) > 0) {
    }
    close(fd);
  }

  // Never reads again (only a signal ends the engine), or, with resume=,
  // until that signal arrives.
  void StopReading() {
    if (c_.resume_signal == 0) {
      for (;;) pause();
    }
    while (resumed_ == 0) sigsuspend(&reading_mask_);
    resumed_ = 0;
  }

  // N bytes of `fill` in pieces, so that a line of any length costs little
  // memory here.
  static void WriteRun(int fd, char fill, int64_t n) {
    const std::string piece(65536, fill);
    while (n > 0) {
      const int64_t part = std::min<int64_t>(n, static_cast<int64_t>(piece.size()));
      WriteFd(fd, piece.substr(0, static_cast<size_t>(part)));
      n -= part;
    }
  }

  void HugeErr(const std::string& name) {
    auto huge = c_.huge_err.find(name);
    if (huge == c_.huge_err.end()) return;
    WriteRun(2, 'e', huge->second);
    WriteFd(2, "\n");
  }

  void Flood(const std::string& name) {
    auto flood = c_.floods.find(name);
    if (flood == c_.floods.end()) return;
    // In pieces of many lines, so that a large flood costs few writes.
    std::string piece;
    for (int64_t i = 1; i <= flood->second; ++i) {
      piece += "flood " + std::to_string(i) + "\n";
      if (piece.size() >= 65536) {
        WriteFd(2, piece);
        piece.clear();
      }
    }
    WriteFd(2, piece);
  }

  // One answer, with the command's id when it carried one.
  void Reply(bool success, const std::string& text) {
    std::string answer = (success ? "=" : "?") + id_ + " " + text + "\n\n";
    if (holding_) {
      held_ += answer;
      return;
    }
    const int64_t write_ns = stamping_ ? MonotonicNs() : 0;
    WriteFd(1, answer);
    if (stamping_) {
      WriteFd(stamp_fd_, std::to_string(getpid()) + " " + std::to_string(read_ns_) + " " +
                             std::to_string(write_ns) + "\n");
    }
  }

  void Answer(const std::vector<std::string>& words) {
    const std::string& name = words[0];
    auto raw = c_.raw.find(name);
    if (raw != c_.raw.end()) {
      WriteFd(1, raw->second);
      return;
    }
    for (const std::string& f : c_.fails) {
      if (f == name) {
        Reply(false, "failed " + name);
        return;
      }
    }
    if (name == "play" && words.size() > 2) {
      for (const std::string& v : c_.illegal) {
        if (v == Upper(words[2])) {
          Reply(false, "illegal move");
          return;
        }
      }
    }
    auto huge = c_.huge_out.find(name);
    if (huge != c_.huge_out.end()) {
      WriteFd(1, "=" + id_ + " ");
      WriteRun(1, 'x', huge->second);
      WriteFd(1, "\n\n");
      return;
    }
    auto lines = c_.multiline.find(name);
    if (lines != c_.multiline.end()) {
      std::string text;
      for (int64_t i = 1; i <= lines->second; ++i) {
        if (i > 1) text += "\n";
        text += "line " + std::to_string(i);
      }
      Reply(true, text);
      return;
    }
    auto answer = c_.answers.find(name);
    if (answer != c_.answers.end()) {
      Reply(true, answer->second);
    } else if (name == "version") {
      Reply(true, c_.version);
    } else if (name == "name") {
      Reply(true, c_.name);
    } else if (name == "genmove" && resigns_) {
      Reply(true, "resign");
    } else if (name == "genmove") {
      const std::string& move = c_.moves.empty() ? std::string("pass")
                                                 : c_.moves[next_move_++ % c_.moves.size()];
      Reply(true, move);
    } else if (name == "kgs-genmove_cleanup" && !c_.cleanup_moves.empty()) {
      Reply(true, c_.cleanup_moves[next_cleanup_++ % c_.cleanup_moves.size()]);
    } else if (name == "kgs-genmove_cleanup") {
      const std::string& move = c_.moves.empty() ? std::string("pass")
                                                 : c_.moves[next_move_++ % c_.moves.size()];
      Reply(true, move);
    } else if (name == "quit") {
      Reply(true, "");
      _exit(0);
    } else if (name == "list_commands") {
      Reply(true, kListedCommands);
    } else {
      Reply(true, "");
    }
  }

  // analysisflood=: lesser candidates, in pieces of many lines.
  void AnalysisFlood() {
    static const char* kVertices[] = {"D4", "F5", "O4", "C3", "R17", "K10", "pass"};
    const bool old = c_.analysis == "old";
    std::string piece;
    for (int64_t i = 0; i < c_.analysis_flood; ++i) {
      const char* v = kVertices[static_cast<size_t>(i) % 7];
      const int visits = static_cast<int>(i % 200) + 1;
      char line[128];
      if (old) {
        snprintf(line, sizeof line, "%4s -> %7d (V: %5.2f%%) (N: %5.2f%%) PV: %s Q16 Q3 R5\n", v,
                 visits, 47.25, 3.50, v);
      } else {
        snprintf(line, sizeof line,
                 "%4s -> %7d (V: %5.2f%%) (LCB: %5.2f%%) (N: %5.2f%%) PV: %s Q16\n", v, visits,
                 47.25, 41.75, 3.50, v);
      }
      piece += line;
      if (piece.size() >= 65536) {
        WriteFd(2, piece);
        piece.clear();
      }
    }
    if (!piece.empty()) WriteFd(2, piece);
  }

  void Analysis() {
    AnalysisFlood();
    std::string text;
    if (c_.analysis == "v17" || c_.analysis == "old") {
      text = CandidateLines(c_);
    } else if (c_.analysis != "none") {
      text = c_.analysis;
    }
    if (!text.empty()) WriteFd(2, text);
    SleepMs(c_.pause_ms);
  }

  // think= and overrun=: the time a genmove takes on purpose.
  void Think(const std::string& colour, int64_t nth) {
    int64_t ms = 0;
    auto left = time_left_.find(colour);
    if (c_.think_permille > 0 && left != time_left_.end()) {
      const auto [told, stones] = left->second;
      const int64_t seconds = std::min<int64_t>(told, 86400);  // no overflow below
      const int64_t per_move_ms = stones > 0 ? seconds * 1000 / stones : seconds * 1000;
      ms += per_move_ms * std::min<int64_t>(c_.think_permille, 1000000) / 1000;
    }
    for (const auto& [k, extra] : c_.overruns) {
      if (k == nth) ms += std::min<int64_t>(extra, 86400000);
    }
    SleepMs(ms);
  }

  // busy=: children that burn CPU, reaped before the answer.
  void Busy() {
    if (c_.busy_ms <= 0) return;
    std::vector<pid_t> children;
    for (int64_t i = 0; i < c_.busy_children; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        timespec used{};
        const int64_t want_ns = c_.busy_ms * 1000000;
        do {
          clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        } while (int64_t{used.tv_sec} * 1000000000 + used.tv_nsec < want_ns);
        _exit(0);
      }
      if (pid > 0) children.push_back(pid);
    }
    for (pid_t pid : children) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }

  const Config c_;
  std::map<std::string, std::pair<int64_t, int64_t>> time_left_;  // colour: seconds, stones
  int log_fd_ = -1;
  int stamp_fd_ = -1;     // stamp=: the file of each genmove's times
  int64_t read_ns_ = 0;   // when the last read of standard input returned
  bool stamping_ = false;  // the answer being made is a genmove's, to be stamped
  std::map<std::string, int64_t> count_;
  int64_t total_ = 0;
  size_t next_move_ = 0;
  size_t next_cleanup_ = 0;
  std::string id_;  // the id of the command being handled, or empty
  bool holding_ = false;  // the answer being made is held back (late=)
  bool resigns_ = false;  // resignrate=: this start resigns every genmove
  std::string held_;      // held-back answers, written at the next command
  // resume=: the signal mask while the engine waits for the signal (the
  // mask it started with), and whether the signal has come.
  sigset_t reading_mask_{};
  inline static volatile sig_atomic_t resumed_ = 0;
};

// resignrate=: the number of this start, counted in `path` under a lock
// (1 without a file, or when it cannot be used).
int64_t CountStart(const std::string& path) {
  if (path.empty()) return 1;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  flock(fd, LOCK_EX);
  char buf[32] = {};
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  const int64_t k = ToNumber(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), 0) + 1;
  const std::string text = std::to_string(k);
  if (ftruncate(fd, 0) == 0) {
    ssize_t w = pwrite(fd, text.data(), text.size(), 0);
    (void)w;
  }
  close(fd);  // releases the lock
  return k;
}

// Whether start k of an engine with resignrate= resigns its game.
bool ResignsGame(const Config& c, int64_t k) {
  if (c.resign_permille <= 0) return false;
  uint64_t z = c.seed + static_cast<uint64_t>(k) * 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return static_cast<int64_t>(z % 1000) < c.resign_permille;
}

}  // namespace

int main(int argc, char** argv) {
  bool keep_sigpipe = false;
  for (int i = 1; i < argc; ++i) keep_sigpipe = keep_sigpipe || strcmp(argv[i], "keepsigpipe") == 0;
  const Args args = ParseArgs(argc, argv);
  if (args.unknown) {
    // A mistyped scenario would otherwise run the default engine and test
    // nothing.
    WriteFd(2, "testengine: unknown argument \"" + *args.unknown + "\"\n");
    return 2;
  }
  if (!keep_sigpipe) signal(SIGPIPE, SIG_IGN);
  Engine engine(args.config);
  engine.Run();
  return 0;
}
