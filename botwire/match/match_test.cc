// The match program end to end: bin/botwire-match against the test engine
// (and once against the demo engine), comparing whole results lines and
// records, with the date and the timings masked.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "botwire/match/results.h"
#include "botwire/match/run_match.h"
#include "gtest/gtest.h"
#include "re2/re2.h"
#include "stonerec/sgfparser.h"
#include "stonerec/sgfwriter.h"

namespace botwire::match {
namespace {

using testing::ProgramRun;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kMatch = MATCH_PATH;
const std::string kEngine = TESTENGINE_PATH;

// A test engine called `name` that writes no analysis unless told to.
std::string Engine(const std::string& name, const std::string& args = "") {
  return kEngine + " nameis=" + name + " analysis=none" + (args.empty() ? "" : " " + args);
}

// The lines of `text`, without their line feeds.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    lines.push_back(text.substr(start, lf - start));
  }
  return lines;
}

// Masks what the clock decides: start times, durations, move times, dates.
std::string Mask(std::string text) {
  RE2::GlobalReplace(&text, R"re("started":"[^"]*")re", R"("started":"T")");
  RE2::GlobalReplace(&text, R"re("(duration|move-time-mean|move-time-max)":[0-9.e+-]+)re",
                     R"("\1":S)");
  RE2::GlobalReplace(&text, R"(DT\[[0-9-]*\])", "DT[D]");
  return text;
}

// `text` with {B}, {W} and {R} replaced by the command lines.
std::string Expand(std::string text, const std::string& black, const std::string& white,
                   const std::string& referee = "") {
  RE2::GlobalReplace(&text, R"(\{B\})", black);
  RE2::GlobalReplace(&text, R"(\{W\})", white);
  RE2::GlobalReplace(&text, R"(\{R\})", referee);
  return text;
}

class MatchTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  // Runs the program in the test's directory and checks that it left no
  // process behind.
  ProgramRun Play(const std::vector<std::string>& args) {
    ProgramRun run = testing::Run(kMatch, args, dir_.path());
    EXPECT_TRUE(run.leftovers.empty()) << run.leftovers.size() << " processes left";
    return run;
  }

  // The game lines of a results file, masked.
  std::vector<std::string> GameLines(const std::string& file) const {
    std::vector<std::string> lines = Lines(Mask(ReadFile(Path(file))));
    if (!lines.empty()) lines.erase(lines.begin());  // the settings line
    return lines;
  }

  TempDir dir_;
};

TEST_F(MatchTest, UsageAndRefusals) {
  ProgramRun help = Play({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: botwire-match -black CMD -white CMD [options]\n"))
      << help.out;
  EXPECT_EQ(help.err, "");

  ProgramRun bad = Play({"-black", "x", "-white", "y", "-handicap", "1"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "invalid value \"1\" for flag -handicap: GTP's fixed_handicap allows 2 to 9 "
                     "stones on 19x19\n" + help.out);
}

// One game per row: what the engines are told to do, and the whole results
// line and record that must come of it.
struct Scripted {
  const char* what;
  std::string black, white, referee;  // test engine arguments
  std::vector<std::string> flags;
  // The results line from "result" to "moves" and the two genmove counts.
  std::string line;
  int64_t black_genmoves, white_genmoves;
  // The record after the root's RE[...] (its moves).
  std::string moves;
};

TEST_F(MatchTest, ScriptedGames) {
  const Scripted cases[] = {
      {"resignation", "moves=D4,resign", "moves=Q16", "", {},
       R"("result":"W+R","winner":"W","reason":"resignation","detail":"","moves":2)", 2, 1,
       "\n;B[dp]\n;W[pd]"},
      {"two passes and scores that agree after reading",
       "moves=D4,pass answer:final_score=B+3.5", "moves=pass answer:final_score=b+3.50", "", {},
       R"("result":"B+3.5","winner":"B","reason":"score","detail":"","moves":3)", 2, 1,
       "\n;B[dp]\n;W[]\n;B[]"},
      {"a draw", "moves=pass answer:final_score=0", "moves=pass answer:final_score=B+0", "", {},
       R"("result":"0","winner":"","reason":"score","detail":"","moves":2)", 1, 1,
       "\n;B[]\n;W[]"},
      {"scores that disagree", "moves=pass answer:final_score=B+3.5",
       "moves=pass answer:final_score=W+0.5", "", {},
       R"("result":"?","winner":"","reason":"scores disagree",)"
       R"("detail":"Black B+3.5, White W+0.5","moves":2)",
       1, 1, "\n;B[]\n;W[]"},
      {"a score that does not read", "moves=pass answer:final_score=B+2",
       "moves=pass answer:final_score=W+R", "", {},
       R"("result":"?","winner":"","reason":"no score","detail":"White final_score: W+R",)"
       R"("moves":2)",
       1, 1, "\n;B[]\n;W[]"},
      {"an illegal move, refused by the other player", "moves=D4", "illegal=D4", "", {},
       R"("result":"W+F","winner":"W","reason":"illegal move",)"
       R"("detail":"play B D4: illegal move","moves":0)",
       1, 0, ""},
      {"an answer that is no move", "moves=Z99", "", "", {},
       R"("result":"W+F","winner":"W","reason":"illegal move","detail":"genmove B: Z99",)"
       R"("moves":0)",
       1, 0, ""},
      {"an illegal move, refused by the referee", "moves=D4", "moves=Q16",
       "illegal=Q16", {},
       R"("result":"B+F","winner":"B","reason":"illegal move",)"
       R"("detail":"play W Q16: illegal move","moves":1)",
       1, 1, "\n;B[dp]"},
      {"a player refuses a move the referee took", "moves=D4", "illegal=D4", "", {"-referee"},
       R"("result":"B+F","winner":"B","reason":"engine error",)"
       R"("detail":"play B D4: illegal move","moves":0)",
       1, 0, ""},
      {"the referee scores", "moves=pass answer:final_score=B+1",
       "moves=pass answer:final_score=B+1", "answer:final_score=W+7.5", {},
       R"("result":"W+7.5","winner":"W","reason":"score","detail":"","moves":2)", 1, 1,
       "\n;B[]\n;W[]"},
      {"an error answer", "fail=genmove", "", "", {},
       R"("result":"W+F","winner":"W","reason":"engine error",)"
       R"("detail":"genmove B: failed genmove","moves":0)",
       0, 0, ""},
      {"an error answer to the set-up", "", "fail=komi", "", {},
       R"("result":"B+F","winner":"B","reason":"engine error","detail":"komi 7.5: failed komi",)"
       R"("moves":0)",
       0, 0, ""},
      {"a crash in the middle", "moves=D4,C3,Q4", "moves=Q16 exit=genmove:2:3", "", {},
       R"("result":"B+F","winner":"B","reason":"engine ended",)"
       R"("detail":"genmove W: exit status 3","moves":3)",
       2, 1, "\n;B[dp]\n;W[pd]\n;B[cq]"},
      {"the move time exceeded by an engine that never answers", "moves=D4", "hang=genmove:1",
       "", {"-move-time", "100ms"},
       R"("result":"B+T","winner":"B","reason":"time",)"
       R"("detail":"genmove W: timeout after 100ms","moves":1)",
       1, 1, "\n;B[dp]"},
      {"the move limit", "moves=D4,C3", "moves=Q16,R3", "", {"-max-moves", "3"},
       R"("result":"Void","winner":"","reason":"move limit","detail":"","moves":3)", 2, 1,
       "\n;B[dp]\n;W[pd]\n;B[cq]"},
  };
  for (const Scripted& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string black = Engine("Black", c.black), white = Engine("White", c.white);
    std::vector<std::string> args = {"-black", black, "-white", white, "-results",
                                     dir.path() + "/r.jsonl", "-sgf-dir", dir.path()};
    std::string referee;
    if (!c.referee.empty() || (!c.flags.empty() && c.flags[0] == "-referee")) {
      referee = Engine("Referee", c.referee);
      args.insert(args.end(), {"-referee", referee});
    }
    for (const std::string& flag : c.flags) {
      if (flag != "-referee") args.push_back(flag);
    }
    const ProgramRun run = Play(args);
    EXPECT_EQ(run.status, 0) << run.err;

    const std::string referee_json =
        referee.empty() ? ""
                        : R"(,"referee":{"command":"{R}","name":"Referee","version":"0.17"})";
    const std::string want_line =
        "{\"game\":1," + c.line +
        R"(,"black":{"engine":1,"command":"{B}","name":"Black","version":"0.17","genmoves":)" +
        std::to_string(c.black_genmoves) +
        R"(,"move-time-mean":S,"move-time-max":S},"white":{"engine":2,"command":"{W}",)"
        R"("name":"White","version":"0.17","genmoves":)" +
        std::to_string(c.white_genmoves) + R"(,"move-time-mean":S,"move-time-max":S})" +
        referee_json + R"(,"started":"T","duration":S,"record":")" + dir.path() +
        R"(/game-1.sgf"})";
    const std::vector<std::string> lines = Lines(Mask(ReadFile(dir.path() + "/r.jsonl")));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], Expand(want_line, black, white, referee));

    GameOutcome outcome;
    ASSERT_TRUE(ParseGameLine(ReadFile(dir.path() + "/r.jsonl").substr(lines[0].size() + 1),
                              &outcome));
    EXPECT_EQ(Mask(ReadFile(dir.path() + "/game-1.sgf")),
              "(;FF[4]GM[1]CA[UTF-8]AP[botwire-match:1.0]SZ[19]KM[7.5]PB[Black 0.17]"
              "PW[White 0.17]DT[D]RE[" +
                  outcome.result + "]" + c.moves + ")\n");
    // One plain line per game on standard error when it is no terminal.
    EXPECT_TRUE(run.err.starts_with("game 1: " + outcome.result + " (")) << run.err;
  }
}

TEST_F(MatchTest, EnginesHearTheWholeGameAndRecordsKeepTheAnalysis) {
  // The analysis of each genmove goes with its answer into the record: the
  // candidate with the most visits.
  const std::string analysis = testing::Percent(
      " D4 ->   10 (V: 40.00%) (N: 1.00%) PV: D4 Q16\n"
      "Q16 ->   30 (V: 55.50%) (N: 2.00%) PV: Q16\n");
  const std::string black = kEngine + " nameis=B%C3%A9 moves=D4,resign log=" + Path("b.log");
  const std::string white =
      kEngine + " nameis=W version=2 moves=G7 analysis=" + analysis + " log=" + Path("w.log");
  const std::string referee = Engine("R", "log=" + Path("r.log"));
  const ProgramRun run = Play({"-black", black, "-white", white, "-referee", referee, "-size",
                               "13", "-komi", "0.5", "-handicap", "2", "-sgf-dir", "sgf"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string setup = "3 boardsize 13\n4 clear_board\n5 komi 0.5\n6 fixed_handicap 2\n";
  EXPECT_EQ(ReadFile(Path("b.log")), "1 name\n2 version\n" + setup +
                                         "7 play W G7\n8 genmove B\n9 play W G7\n"
                                         "10 genmove B\n11 quit\n");
  EXPECT_EQ(ReadFile(Path("w.log")), "1 name\n2 version\n" + setup +
                                         "7 genmove W\n8 play B D4\n9 genmove W\n10 quit\n");
  EXPECT_EQ(ReadFile(Path("r.log")), "1 name\n2 version\n" + setup +
                                         "7 play W G7\n8 play B D4\n9 play W G7\n10 quit\n");
  // With a handicap White moves first; the stones are the root's AB.
  EXPECT_EQ(Mask(ReadFile(Path("sgf/game-1.sgf"))),
            "(;FF[4]GM[1]CA[UTF-8]AP[botwire-match:1.0]SZ[13]KM[0.5]HA[2]PB[Bé 0.17]PW[W 2]"
            "DT[D]RE[W+R]AB[dj][jd]\n"
            ";W[gg]C[best Q16: 30 visits, win rate 55.5%]\n"
            ";B[dj]C[best Q16: 1234 visits, win rate 52.97%]\n"
            ";W[gg]C[best Q16: 30 visits, win rate 55.5%])\n");
}

TEST_F(MatchTest, OpeningsArePlayedIntoBothEnginesWithBothColours) {
  std::filesystem::create_directory(Path("openings"));
  WriteFile(Path("openings/b.sgf"), "(;SZ[9];B[ee];W[cg])");
  WriteFile(Path("openings/a.sgf"), "(;SZ[9]AB[cc];W[gg]C[dropped])");
  WriteFile(Path("openings/notes.txt"), "not a record");
  const std::string black = Engine("One", "moves=resign log=" + Path("one.log"));
  const std::string white = Engine("Two", "moves=resign");
  const ProgramRun run = Play({"-black", black, "-white", white, "-size", "9", "-games", "4",
                               "-alternate", "-openings", "openings", "-sgf-dir", "sgf"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Sorted by name: a.sgf for games 1 and 2, b.sgf for 3 and 4, each with
  // engine One as Black first and as White second. Black moves next after
  // both, and resigns at once.
  const std::string head = "(;FF[4]GM[1]CA[UTF-8]AP[botwire-match:1.0]SZ[9]KM[7.5]";
  const std::string one_two = "PB[One 0.17]PW[Two 0.17]DT[D]RE[W+R]";
  const std::string two_one = "PB[Two 0.17]PW[One 0.17]DT[D]RE[W+R]";
  EXPECT_EQ(Mask(ReadFile(Path("sgf/game-1.sgf"))), head + one_two + "AB[cc]\n;W[gg])\n");
  EXPECT_EQ(Mask(ReadFile(Path("sgf/game-2.sgf"))), head + two_one + "AB[cc]\n;W[gg])\n");
  EXPECT_EQ(Mask(ReadFile(Path("sgf/game-3.sgf"))), head + one_two + "\n;B[ee]\n;W[cg])\n");
  EXPECT_EQ(Mask(ReadFile(Path("sgf/game-4.sgf"))), head + two_one + "\n;B[ee]\n;W[cg])\n");
  const std::string setup = "1 name\n2 version\n3 boardsize 9\n4 clear_board\n5 komi 7.5\n";
  EXPECT_EQ(ReadFile(Path("one.log")),
            setup + "6 play B C7\n7 play W G3\n8 genmove B\n9 quit\n" +  // game 1
            setup + "6 play B C7\n7 play W G3\n8 quit\n" +                // game 2
            setup + "6 play B E5\n7 play W C3\n8 genmove B\n9 quit\n" +  // game 3
            setup + "6 play B E5\n7 play W C3\n8 quit\n");                // game 4
}

}  // namespace
}  // namespace botwire::match
