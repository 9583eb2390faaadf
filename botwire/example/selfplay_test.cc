// End-to-end: the real driver against the test engine, in self-play and on
// the command line's refusals.
#include <string>
#include <vector>

#include "botwire/example/run_driver.h"
#include "gtest/gtest.h"

namespace botwire::example {
namespace {

using testing::DriverRun;
using testing::DropEmptyReceives;
using testing::MaskLateCounts;
using testing::Percent;
using testing::ReadFile;
using testing::TempDir;

// The analysis must reach the driver before the answer; the engine waits
// until its analysis has been read and then this long.
const std::string kEngine = std::string(TESTENGINE_PATH) + " pause=150";

// The colour codes wrap only the label and its colon; the text follows at once, and the last line
// feed is the log's own.
std::string Sent(const std::string& command) {
  return "\x1b[97;42msend:\x1b[0m" + command + "\n";
}
// A line read from the engine brings its own line feed, so Got("= \n") ends in two; one made up by
// the link may bring none.
std::string Got(const std::string& line) {
  return "\x1b[97;42mreceive:\x1b[0m" + line + "\n";
}
// A negative count gives "N", the mark that stands for a masked count in the settled output;
// Before(4, 1) expects the exact 4.
std::string Before(int count, int game) {
  return "Move before: " + (count < 0 ? "N" : std::to_string(count)) +
         " ，当前开始对局数为： " + std::to_string(game) + "\n";
}

DriverRun Drive(const std::vector<std::string>& args, const TempDir& dir) {
  return testing::RunDriver(DRIVER_PATH, args, dir.path());
}

// What the run printed, with what timing decides taken out.
std::string Settled(const DriverRun& run) {
  // The blank line after an answer is logged only if it arrives once the next command is armed,
  // and dropped otherwise, so its presence varies from run to run.
  return MaskLateCounts(DropEmptyReceives(run.out));
}

std::string Usage() {
  return "Usage of botwire:\n"
         "  -afters string\n    \t执行命令\n"
         "  -game int\n    \t对弈数 (default 1)\n"
         "  -move int\n    \t落子手数 (default 300)\n"
         "  -sgf string\n    \t落子\n"
         "  -shell string\n    \t脚本 (default \"./normal.sh\")\n";
}

TEST(DriverOptionsTest, RefusalsAndHelpEndWithStatusTwo) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    // What standard error holds ahead of the usage text; empty for the two help flags, which print
    // the usage alone and still end with status 2.
    std::string message;
  } cases[] = {
      {{"-move", "abc"}, "invalid value \"abc\" for flag -move: parse error\n"},
      {{"-game", "99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -game: value out of range\n"},
      {{"-bogus"}, "flag provided but not defined: -bogus\n"},
      {{"-shell"}, "flag needs an argument: -shell\n"},
      {{"--help"}, ""},
      {{"-h", "-game", "0"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const DriverRun run = Drive(c.args, dir);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message + Usage());
    EXPECT_EQ(run.status, 2);
  }
}

TEST(SelfPlayTest, NoGameStartsNoEngine) {
  TempDir dir;
  const std::string log = dir.path() + "/log";
  // The last value is -2^63, the smallest 64-bit integer, written in hexadecimal: the flag must
  // take it, and the run must treat it like any other count below one.
  for (const char* games : {"0", "-1", "-0x8000000000000000"}) {
    const DriverRun run =
        Drive({"-game", games, "-shell", kEngine + " log=" + log}, dir);
    EXPECT_EQ(run.out, "") << games;
    EXPECT_EQ(run.err, "") << games;
    EXPECT_EQ(run.status, 0) << games;
  }
  // An engine that had started would have logged at least "version", which is asked as soon as its
  // exchange is built.
  EXPECT_EQ(ReadFile(log), "");
}

TEST(SelfPlayTest, EngineThatCannotStartStopsAfterFirstLine) {
  TempDir dir;  // holds no normal.sh
  // With no arguments the default ./normal.sh is used, which this empty directory lacks.
  DriverRun run = Drive({}, dir);
  // The count is printed before the start is tried, so this line appears although the engine never
  // runs.
  EXPECT_EQ(run.out, "Before Game Start: 1\n");
  EXPECT_EQ(run.err, "panic: fork/exec ./normal.sh: no such file or directory\n");
  EXPECT_EQ(run.status, 2);

  // Three games are asked for, yet one opening line is expected: the first failed start ends the
  // process.
  run = Drive({"-shell", "./missing.sh", "-game", "3"}, dir);
  EXPECT_EQ(run.out, "Before Game Start: 1\n");
  EXPECT_EQ(run.err, "panic: fork/exec ./missing.sh: no such file or directory\n");
  EXPECT_EQ(run.status, 2);

  for (const char* blank : {"", " \t "}) {
    run = Drive({"-shell", blank}, dir);
    EXPECT_EQ(run.out, "Before Game Start: 1\n");
    // One line, whatever the link's words for it.
    EXPECT_TRUE(run.err.starts_with("panic: ")) << run.err;
    // The first line feed must be the last byte. An empty text would pass this too, as both sides
    // would be npos, so the prefix check above is needed as well.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.status, 2);
  }
}

TEST(SelfPlayTest, ZeroMovesStillSetsUpTheBoard) {
  TempDir dir;
  const std::string log = dir.path() + "/log";
  const DriverRun run = Drive({"-move", "0", "-shell", kEngine + " log=" + log}, dir);
  EXPECT_EQ(Settled(run), "Before Game Start: 1\n" + Sent("clear_board") +
                              Got("= \n") + "After Game End: N\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // "version" reaches the engine but is absent from the traffic expected above: it is asked while
  // the exchange is being made, before the log is turned on.
  EXPECT_EQ(ReadFile(log), "version\nclear_board\n");
}

// Two games of three moves each: set-up words one command each (a rejected
// one included), Black first in every game, every answer printed as it is,
// the older analysis form read for a 0.16 engine.
TEST(SelfPlayTest, TwoGamesWithSetupWords) {
  TempDir dir;
  const std::string log = dir.path() + "/log";
  // The ideographic space U+3000 separates words as a plain blank does, and the outer blanks add
  // no empty words, so -afters yields just komi and name.
  const DriverRun run =
      Drive({"-game", "2", "-move", "3", "-afters", " komi\u3000name ", "-shell",
           kEngine + " version=0.16 analysis=old lines=3 moves=Q16,D4,pass"
                     " fail=name log=" + log},
          dir);
  std::string game;
  for (int g = 1; g <= 2; ++g) {
    // The first game's counts are exact: 1 before its engine starts, 4 around its moves. The
    // second begins while tasks of the first may still be ending, since nothing waits for them, so
    // -1 asks for "N" there.
    const int count = g == 1 ? 4 : -1;
    game += "Before Game Start: " + std::string(g == 1 ? "1" : "N") + "\n" +
            Sent("komi") + Got("= \n") + Sent("name") + Got("? failed name\n") +
            Sent("clear_board") + Got("= \n");
    const char* colors[] = {"B", "W", "B"};
    // Each game has a fresh engine, so the second one answers from Q16 again.
    const char* moves[] = {"Q16", "D4", "pass"};
    for (int m = 0; m < 3; ++m) {
      // The answer shows up twice: as traffic with its mark, then bare, as cut out by the
      // exchange. The 3 after it is the number of candidates, from lines=3.
      game += Before(count, g) + Sent(std::string("genmove ") + colors[m]) +
              Got(std::string("= ") + moves[m] + "\n") + moves[m] + "\n" +
              "分支数量为： 3\n" + "Move after: " +
              (count < 0 ? "N" : std::to_string(count)) + "\n";
    }
    game += "After Game End: N\n";
  }
  EXPECT_EQ(Settled(run), game);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  const std::string one =
      "version\nkomi\nname\nclear_board\ngenmove B\ngenmove W\ngenmove B\n";
  // Both engines write to the same log, one after the other, so each must have received the full
  // sequence, starting with its own "version".
  EXPECT_EQ(ReadFile(log), one + one);
}

// A version that is no number still reads the analysis (in the older form).
TEST(SelfPlayTest, UnreadableVersionStillCountsCandidates) {
  TempDir dir;
  // "0.17" reads as a number; "0.17.1" does not, so Version() gives 0 for it. The analysis is the
  // same for both, and both must count two candidates.
  for (const char* version : {"0.17", "0.17.1"}) {
    SCOPED_TRACE(version);
    const DriverRun run =
        Drive({"-move", "1", "-shell",
             kEngine + " version=" + version + " analysis=v17 lines=2"},
            dir);
    EXPECT_EQ(Settled(run),
              "Before Game Start: 1\n" + Sent("clear_board") + Got("= \n") +
                  Before(4, 1) + Sent("genmove B") + Got("= Q16\n") +
                  "Q16\n分支数量为： 2\nMove after: 4\nAfter Game End: N\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

TEST(SelfPlayTest, AnalysisWithoutCandidateStopsWithTheRecord) {
  TempDir dir;
  // Common to both runs: the move is printed before its analysis is examined, so Q16 appears even
  // though the run then stops.
  const std::string head = "Before Game Start: 1\n" + Sent("clear_board") +
                           Got("= \n") + Before(4, 1) + Sent("genmove B") +
                           Got("= Q16\n") + "Q16\n";
  DriverRun run = Drive({"-move", "5", "-shell", kEngine + " analysis=none"}, dir);
  // The record prints as command, answer and error text with blanks between; the error text is
  // empty here, which leaves the blank before the brace.
  EXPECT_EQ(Settled(run), head + "{genmove B Q16 }\n");
  EXPECT_EQ(run.err, "panic: 分支为空\n");
  EXPECT_EQ(run.status, 2);

  // The record spans the lines the engine wrote.
  run = Drive({"-move", "5", "-shell",
             kEngine + " analysis=" + Percent("Playouts: 100\nno move\n")},
            dir);
  // The error text keeps both its line feeds, so the closing brace lands on a line of its own.
  EXPECT_EQ(Settled(run), head + "{genmove B Q16 Playouts: 100\nno move\n}\n");
  EXPECT_EQ(run.err, "panic: 分支为空\n");
  EXPECT_EQ(run.status, 2);
}

TEST(SelfPlayTest, FailingMoveStops) {
  TempDir dir;
  const std::string setup =
      "Before Game Start: 1\n" + Sent("clear_board") + Got("= \n");
  // The engine refuses: its message, line feed included, is the text.
  DriverRun run = Drive({"-move", "3", "-shell", kEngine + " fail=genmove"}, dir);
  EXPECT_EQ(Settled(run), setup + Before(4, 1) + Sent("genmove B") +
                              Got("? failed genmove\n"));
  // A refusal is not trimmed: "? failed genmove\n" loses its first two characters but keeps its
  // line feed, and the panic line adds another.
  EXPECT_EQ(run.err, "panic: failed genmove\n\n");
  EXPECT_EQ(run.status, 2);

  // The engine ends while the second move is pending.
  run = Drive({"-move", "3", "-shell", kEngine + " exit=genmove:2:3"}, dir);
  // The first move completes in full with count 4; the second gets the link's exit line, which
  // carries no line feed, so only the log's own follows it.
  EXPECT_EQ(Settled(run), setup + Before(4, 1) + Sent("genmove B") +
                              Got("= Q16\n") + "Q16\n分支数量为： 2\n" +
                              "Move after: 4\n" + Before(4, 1) +
                              Sent("genmove W") + Got("? exit status 3"));
  EXPECT_EQ(run.err, "panic: exit status 3\n");
  EXPECT_EQ(run.status, 2);
}

}  // namespace
}  // namespace botwire::example
