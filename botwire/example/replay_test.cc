// End-to-end: record replay with the real driver against the test engine,
// checking the exact commands the engine received.
#include <string>
#include <vector>

#include "botwire/example/run_driver.h"
#include "gtest/gtest.h"

namespace botwire::example {
namespace {

using testing::DriverRun;
using testing::Percent;
using testing::ReadFile;
using testing::TempDir;

const std::string kEngine = std::string(TESTENGINE_PATH) + " pause=150";

std::string Lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "落子\n";
  return out;
}

struct Replayed {
  DriverRun run;
  std::string received;  // every line the engine read
};

Replayed Replay(const std::string& sgf, const std::string& engine_args,
                const std::vector<std::string>& more_args = {}) {
  TempDir dir;
  const std::string log = dir.path() + "/log";
  std::vector<std::string> args = {"-sgf", sgf, "-shell",
                                   kEngine + " log=" + log + " " + engine_args};
  args.insert(args.end(), more_args.begin(), more_args.end());
  Replayed r;
  r.run = testing::RunDriver(DRIVER_PATH, args, dir.path());
  r.received = ReadFile(log);
  return r;
}

TEST(ReplayTest, MainLineOfRealLookingRecords) {
  const struct {
    const char* name;
    std::string sgf;
    int nodes;
    std::string plays;
  } cases[] = {
      {"19x19 with set-up stones and comments",
       "(;GM[1]FF[4]SZ[19]KM[6.5]PB[黑]PW[白]AB[pd][dp]AW[dd]C[start]\n"
       ";B[qp]C[a [bracket\\] inside]\n;W[oc]\n;AW[ss]AB[aa:bb]B[jj]\n;W[]\n;B[tt])",
       6,
       "play B Q16\nplay B D4\nplay W D16\nplay B R4\nplay W P17\n"
       "play W T1\nplay B A19\nplay B B19\nplay B A18\nplay B B18\nplay B K10\n"
       "play W pass\nplay B pass\n"},
      {"9x9 rows counted on its own board", "(;SZ[9];B[ee];W[cc];B[gc])", 4,
       "play B E5\nplay W C7\nplay B G7\n"},
      {"variations: only first children",
       "(;SZ[19];B[pd](;W[dd];B[pq](;W[qq])(;W[ab]))(;W[dp];B[qq]))", 5,
       "play B Q16\nplay W D16\nplay B Q3\nplay W R3\n"},
      {"the root's own move", "(;B[dd]W[pp])", 1, "play W Q4\n"},
      {"older identifiers and escapes",
       "(;SZ[9];CoPyright[x]B[ee];C[C:\\\\]W[ff];AddBlack[aa]B[gg])", 4,
       "play B E5\nplay W F4\nplay B A9\nplay B G3\n"},
      // "tt" is a point beyond 19 lines; a point off the board is sent as
      // its vertex all the same, for the engine to judge.
      {"21x21 and off the board", "(;SZ[21];B[tt];W[];B[vv])", 4,
       "play B U2\nplay W pass\nplay B W0\n"},
      {"set-up values apart", "(;AB[dd] [pp]AW[qq];B[cc])", 2,
       "play B D16\nplay B Q4\nplay W R3\nplay B C17\n"},
      // Column byte 0xDE gives the column character U+00DF, which has no
      // simple upper case.
      {"a column without an upper case", "(;B[\xde" "a])", 1,
       "play B \xc3\x9f" "19\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Replayed r = Replay(c.sgf, "analysis=none");
    EXPECT_EQ(r.run.out, Lines(c.nodes) + "{genmove B Q16 }\n");
    EXPECT_EQ(r.run.err, "");
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.received, "version\n" + c.plays + "genmove B\n");
  }
}

// Text with no node (white space only) selects replay all the same, and the
// self-play options are ignored; the record line spans the engine's lines.
TEST(ReplayTest, BlankRecordAsksForBlackAtOnce) {
  const Replayed r = Replay(" \n\t ", "analysis=" + Percent("one\ntwo\n"),
                            {"-game", "0", "-move", "0", "-afters", "komi"});
  EXPECT_EQ(r.run.out, Lines(1) + "{genmove B Q16 one\ntwo\n}\n");
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.received, "version\ngenmove B\n");
}

// Refused plays go by: the engine's "?" and a vertex holding a line feed,
// which the link never sends, so record text never becomes two commands.
TEST(ReplayTest, RefusedPlaysAreSkipped) {
  Replayed r = Replay("(;AB[\nd][dp];B[\n\n];W[dd])", "analysis=none");
  EXPECT_EQ(r.run.out, Lines(3) + "{genmove B Q16 }\n");
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.received, "version\nplay B D4\nplay W D16\ngenmove B\n");

  r = Replay("(;SZ[9];B[ee];W[cc])", "analysis=none fail=play");
  EXPECT_EQ(r.run.out, Lines(3) + "{genmove B Q16 }\n");
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.received, "version\nplay B E5\nplay W C7\ngenmove B\n");
}

TEST(ReplayTest, FatalStops) {
  // The final move fails: after every "落子" line.
  Replayed r = Replay("(;SZ[9];B[ee])", "fail=genmove");
  EXPECT_EQ(r.run.out, Lines(2));
  EXPECT_EQ(r.run.err, "panic: failed genmove\n\n");
  EXPECT_EQ(r.run.status, 2);
  EXPECT_EQ(r.received, "version\nplay B E5\ngenmove B\n");

  // No engine: before any output.
  TempDir dir;
  const DriverRun run = testing::RunDriver(
      DRIVER_PATH, {"-sgf", "(;B[aa])", "-shell", "./missing.sh"}, dir.path());
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "panic: fork/exec ./missing.sh: no such file or directory\n");
  EXPECT_EQ(run.status, 2);
}

}  // namespace
}  // namespace botwire::example
