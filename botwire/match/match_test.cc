// The match program end to end: bin/botwire-match against the test engine
// (and once against the demo engine), comparing whole results lines and
// records, with the date and the timings masked.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "botwire/version.h"
#include "botwire/match/results/records.h"
#include "botwire/match/results/results.h"
#include "testsupport/supervised_run.h"
#include "gtest/gtest.h"
#include "re2/re2.h"
#include "stonerec/board.h"
#include "stonerec/sgfparser.h"
#include "stonerec/sgfwriter.h"
#include "stonerec/util.h"
#include "testsupport/gtp_program.h"

namespace botwire::match {
namespace {

using testsupport::supervised::Lines;
using testsupport::supervised::ProgramRun;
using testsupport::supervised::ReadFile;
using testsupport::supervised::TempDir;
using testsupport::supervised::WriteFile;

const std::string kMatch = MATCH_PATH;
const std::string kEngine = TESTENGINE_PATH;

// A test engine called `name` that writes no analysis unless told to.
std::string Engine(const std::string& name, const std::string& args = "") {
  return kEngine + " nameis=" + name + " analysis=none" + (args.empty() ? "" : " " + args);
}

// Masks what the clock decides: start times, durations, move times, dates.
std::string Mask(std::string text) {
  RE2::GlobalReplace(&text, R"re(,"(cpu|move-cpu)":[0-9.e+-]+)re", "");  // CPU times: left out
  RE2::GlobalReplace(&text, R"re("started":"[^"]*")re", R"("started":"T")");
  RE2::GlobalReplace(&text, R"re("(duration|move-time-mean|move-time-max)":[0-9.e+-]+)re",
                     R"("\1":S)");
  RE2::GlobalReplace(&text, R"(DT\[[0-9-]*\])", "DT[D]");
  RE2::GlobalReplace(&text, R"(\b[0-9]+\.[0-9]{3}s\b)", "S");  // the summary's move times
  RE2::GlobalReplace(&text, R"re("moves-hash":"[0-9a-f]{16}")re", R"("moves-hash":H)");
  RE2::GlobalReplace(&text, R"(\b[0-9a-f]{12}-game-)", "ID-game-");  // record names
  return text;
}

// The records in `dir`, in order of name (and so of game).
std::vector<std::string> Records(const std::string& dir) {
  return testsupport::EntriesWithExtension(dir, ".sgf");
}

// The logs in `dir` (-log-dir) by their names without the run's part
// ("game-000001-black.log"), each to its path; all must be of one run.
std::map<std::string, std::string> Logs(const std::string& dir) {
  std::map<std::string, std::string> logs;
  std::set<std::string> runs;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    std::string run, rest;
    EXPECT_TRUE(RE2::FullMatch(name, R"(([0-9a-f]{12}-[0-9]{8}T[0-9]{6}Z-[0-9]+)-(game-.*))", &run,
                               &rest))
        << name;
    runs.insert(run);
    logs[rest] = entry.path().string();
  }
  EXPECT_LE(runs.size(), 1u) << "the logs of one run share its name";
  return logs;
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
  // `name` in the test's directory, unless it is absolute.
  std::string Path(const std::string& name) const {
    return name.starts_with("/") ? name : dir_.path() + "/" + name;
  }

  // Runs the program in the test's directory and checks that it left no
  // process behind.
  ProgramRun Play(const std::vector<std::string>& args) {
    ProgramRun run = testsupport::supervised::Run(kMatch, args, dir_.path());
    EXPECT_TRUE(run.leftovers.empty()) << run.leftovers.size() << " processes left";
    return run;
  }

  // The game lines of a results file, masked.
  std::vector<std::string> GameLines(const std::string& file) const {
    std::vector<std::string> lines = Lines(Mask(ReadFile(Path(file))));
    if (!lines.empty()) lines.erase(lines.begin());  // the settings line
    return lines;
  }

  // The games of a results file, read back.
  std::vector<game::GameOutcome> Outcomes(const std::string& file) const {
    std::vector<game::GameOutcome> games;
    for (const std::string& line : Lines(ReadFile(Path(file)))) {
      if (results::IsSettingsLine(line)) continue;
      game::GameOutcome o;
      EXPECT_TRUE(results::ParseGameLine(line, &o)) << line;
      games.push_back(std::move(o));
    }
    return games;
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
  ProgramRun unknown = Play({"-black", "x", "-white", "y", "-engine-dir", "black=/tmp"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "-engine-dir \"black=/tmp\": no engine is named \"black\" (want 1 or "
                         "2)\n" + help.out);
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
  int64_t size = 19;
  std::string komi = "7.5";
  std::string genmove_guard_ms{};  // BOTWIRE_MATCH_GENMOVE_GUARD_MS; empty: unset
};

// The record's RU for the match's -rules among `flags`.
std::string RulesProperty(const std::vector<std::string>& flags) {
  for (size_t i = 0; i + 1 < flags.size(); ++i) {
    if (flags[i] == "-rules" && flags[i + 1] == "tromp-taylor") return "RU[Tromp-Taylor]";
  }
  return "RU[Chinese]";
}

TEST_F(MatchTest, ScriptedGames) {
  const Scripted cases[] = {
      {"resignation", "moves=D4,resign", "moves=Q16", "", {},
       R"("result":"W+R","winner":"W","reason":"resignation","detail":"","moves":2)", 2, 1,
       "\n;B[dp]\n;W[pd]"},
      {"an engine that leaves a child that ran setsid and a daemon (none outlives the game)",
       "moves=D4,resign spawn=setsid:60 spawn=daemon:60", "moves=Q16", "", {},
       R"("result":"W+R","winner":"W","reason":"resignation","detail":"","moves":2)", 2, 1,
       "\n;B[dp]\n;W[pd]"},
      {"two passes and scores that agree after reading",
       "moves=D4,pass answer:final_score=B+3.5", "moves=pass answer:final_score=b+3.50", "", {},
       R"("result":"B+3.5","winner":"B","reason":"score","detail":"","moves":3)", 2, 1,
       "\n;B[dp]\n;W[]\n;B[]"},
      {"a draw", "moves=pass answer:final_score=0", "moves=pass answer:final_score=B+0", "", {},
       R"("result":"0","winner":"","reason":"score","detail":"","moves":2)", 1, 1,
       "\n;B[]\n;W[]"},
      // Both list no dead stones; the board, counted so, names White.
      {"scores that disagree, one of them backed by the board's count",
       "moves=pass answer:final_score=B+3.5", "moves=pass answer:final_score=W+0.5", "", {},
       R"("result":"W+0.5","winner":"W","reason":"one score agrees with the board",)"
       R"("detail":"Black B+3.5, White W+0.5; dead: Black none, White none; area count with )"
       R"(White's dead stones W+7.5","moves":2)",
       1, 1, "\n;B[]\n;W[]"},
      {"scores that disagree, neither backed by the board's count (a draw)",
       "moves=pass answer:final_score=B+3.5", "moves=pass answer:final_score=W+0.5", "",
       {"-komi", "0"},
       R"("result":"?","winner":"","reason":"scores disagree",)"
       R"("detail":"Black B+3.5, White W+0.5; dead: Black none, White none","moves":2)",
       1, 1, "\n;B[]\n;W[]", 19, "0"},
      {"an empty dead list that both scores back", "moves=pass answer:final_score=W+7.5",
       "moves=pass answer:final_score=W+7.5", "", {},
       R"("result":"W+7.5","winner":"W","reason":"area count, dead stones agreed",)"
       R"("detail":"","moves":2)",
       1, 1, "\n;B[]\n;W[]"},
      {"one score that the board's count does not back", "moves=pass answer:final_score=B+2",
       "moves=pass answer:final_score=W+R", "", {},
       R"("result":"?","winner":"","reason":"score against area count",)"
       R"("detail":"Black B+2, White W+R; area count W+7.5; dead: Black none, White none",)"
       R"("moves":2)",
       1, 1, "\n;B[]\n;W[]"},
      {"one score that the board's count backs", "moves=pass answer:final_score=W+7.5",
       "moves=pass fail=final_score", "", {},
       R"("result":"W+7.5","winner":"W","reason":"score and area count",)"
       R"("detail":"Black W+7.5, White ? failed final_score; area count W+7.5","moves":2)",
       1, 1, "\n;B[]\n;W[]"},
      {"the same winner by other margins", "moves=pass answer:final_score=B+3.5",
       "moves=pass answer:final_score=B+2", "", {},
       R"("result":"B+","winner":"B","reason":"same winner",)"
       R"("detail":"Black B+3.5, White B+2","moves":2)",
       1, 1, "\n;B[]\n;W[]"},
      {"no score at all", "moves=pass fail=final_score", "moves=pass answer:final_score=x", "", {},
       R"("result":"?","winner":"","reason":"no score",)"
       R"("detail":"Black ? failed final_score, White x; dead: Black none, White none",)"
       R"("moves":2)",
       1, 1, "\n;B[]\n;W[]"},
      {"the board's count scores", "moves=pass answer:final_score=B+99",
       "moves=pass answer:final_score=B+99", "", {"-scorer", "area", "-komi", "0.5"},
       R"("result":"W+0.5","winner":"W","reason":"area count","detail":"","moves":2)", 1, 1,
       "\n;B[]\n;W[]", 19, "0.5"},
      // The lists differ and the engines know no clean-up: the stones count
      // as they stand, and the record says which were listed as dead.
      {"the board's count takes as alive a stone an engine listed as dead", "moves=C3,pass",
       "moves=pass answer:final_status_list=C3", "", {"-scorer", "area", "-size", "3"},
       R"("result":"B+1.5","winner":"B","reason":"area count",)"
       R"("detail":"counted alive, listed as dead by White: C3","moves":3)",
       2, 1,
       "\n;B[ca]\n;W[]\n;B[]TB[aa][ba][ab][bb][cb][ac][bc][cc]"
       "C[counted alive, listed as dead by White: C3]",
       3},
      {"a move the board refuses: an occupied point", "moves=D4,D4", "moves=Q16", "", {},
       R"("result":"W+F","winner":"W","reason":"occupied point",)"
       R"j("detail":"genmove B: D4 (occupied point)","moves":2)j",
       2, 1, "\n;B[dp]\n;W[pd]"},
      {"a move the board refuses: ko", "moves=C4,B3,C2,A5,D3", "moves=D4,E3,D2,C3,C3", "",
       {"-size", "5"},
       R"j("result":"B+F","winner":"B","reason":"ko","detail":"genmove W: C3 (ko)","moves":9)j", 5,
       5,
       "\n;B[cb]\n;W[db]\n;B[bc]\n;W[ec]\n;B[cd]\n;W[dd]\n;B[aa]\n;W[cc]\n;B[dc]", 5},
      // Black's A1 takes the last liberty of its own two stones. (A single
      // stone's suicide would repeat the position: superko.)
      {"a suicide, forbidden by the default rules", "moves=A2,E5,E4,A1", "moves=B2,A3,B1", "",
       {"-size", "5"},
       R"j("result":"W+F","winner":"W","reason":"suicide","detail":"genmove B: A1 (suicide)",)j"
       R"("moves":6)",
       4, 3, "\n;B[ad]\n;W[bd]\n;B[ea]\n;W[ac]\n;B[eb]\n;W[be]", 5},
      {"a suicide, allowed by tromp-taylor", "moves=A2,E5,E4,A1,resign", "moves=B2,A3,B1,C3", "",
       {"-size", "5", "-rules", "tromp-taylor"},
       R"("result":"W+R","winner":"W","reason":"resignation","detail":"","moves":8)", 5, 4,
       "\n;B[ad]\n;W[bd]\n;B[ea]\n;W[ac]\n;B[eb]\n;W[be]\n;B[ae]\n;W[cc]", 5},
      {"a legal move refused by the other player", "moves=D4", "illegal=D4", "", {},
       R"("result":"B+F","winner":"B","reason":"refused a legal move",)"
       R"("detail":"play B D4: illegal move","moves":0)",
       1, 0, ""},
      {"an answer that is no move", "moves=4D", "", "", {},
       R"("result":"W+F","winner":"W","reason":"unreadable move","detail":"genmove B: 4D",)"
       R"("moves":0)",
       1, 0, ""},
      {"a move off the board", "moves=Z9", "", "", {},
       R"("result":"W+F","winner":"W","reason":"off the board","detail":"genmove B: Z9",)"
       R"("moves":0)",
       1, 0, ""},
      {"an illegal move, refused by the referee", "moves=D4", "moves=Q16",
       "illegal=Q16", {},
       R"("result":"B+F","winner":"B","reason":"illegal move",)"
       R"("detail":"play W Q16: illegal move","moves":1)",
       1, 1, "\n;B[dp]"},
      {"a player refuses a move the referee took", "moves=D4", "illegal=D4", "", {"-referee"},
       R"("result":"B+F","winner":"B","reason":"refused a legal move",)"
       R"("detail":"play B D4: illegal move","moves":0)",
       1, 0, ""},
      {"the referee scores", "moves=pass answer:final_score=B+1",
       "moves=pass answer:final_score=B+1", "answer:final_score=W+7.5", {},
       R"("result":"W+7.5","winner":"W","reason":"referee score","detail":"","moves":2)", 1, 1,
       "\n;B[]\n;W[]"},
      {"the referee never scores", "moves=pass", "moves=pass", "hang=final_score:1",
       {"-command-time", "200ms"},
       R"("result":"Void","winner":"","reason":"referee error",)"
       R"("detail":"final_score: timeout after 200ms","moves":2)",
       1, 1, "\n;B[]\n;W[]"},
      {"an error answer", "fail=genmove", "", "", {},
       R"("result":"W+F","winner":"W","reason":"engine error",)"
       R"("detail":"genmove B: failed genmove","moves":0)",
       0, 0, ""},
      // What the engine last wrote on standard error goes with the reason.
      {"a crash in the middle", "moves=D4,C3,Q4",
       "moves=Q16 exit=genmove:2:3 errafter:genmove=Could%20not%20open%20weights%20file%0A", "",
       {},
       R"("result":"B+F","winner":"B","reason":"engine ended",)"
       R"("detail":"genmove W: exit status 3; standard error: Could not open weights file",)"
       R"("moves":3)",
       2, 1, "\n;B[dp]\n;W[pd]\n;B[cq]"},
      {"the move time exceeded by an engine that never answers", "moves=D4", "hang=genmove:1",
       "", {"-move-time", "100ms"},
       R"("result":"B+T","winner":"B","reason":"time",)"
       R"("detail":"genmove W: timeout after 100ms","moves":1)",
       1, 1, "\n;B[dp]"},
      // The lists differ, both know the clean-up: it goes on until its own
      // limit (4 moves on 2x2), then the scores settle it.
      {"a clean-up phase that reaches its move limit",
       "moves=pass answer:final_status_list=A1 cleanup=A1,B2 answer:final_score=B+3.5 "
       "answer:list_commands=kgs-genmove_cleanup",
       "moves=pass cleanup=pass answer:final_score=B+3.5 answer:list_commands=kgs-genmove_cleanup",
       "", {"-size", "2", "-komi", "0.5"},
       R"("result":"B+3.5","winner":"B","reason":"score","detail":"","moves":6)", 3, 3,
       "\n;B[]\n;W[]C[clean-up: dead stones disputed (Black A1, White none)]\n;B[ab]\n;W[]"
       "\n;B[ba]\n;W[]",
       2, "0.5"},
      // Without -move-time and -time the guard still ends the wait (made
      // short here by BOTWIRE_MATCH_GENMOVE_GUARD_MS); no clock, so no loss
      // on time.
      {"an engine that never answers genmove, without a clock", "moves=D4", "hang=genmove:1",
       "", {},
       R"("result":"B+F","winner":"B","reason":"no answer",)"
       R"("detail":"genmove W: timeout after 300ms","moves":1)",
       1, 1, "\n;B[dp]", 19, "7.5", "300"},
      {"a fixed handicap placed elsewhere, and the board's stones refused", "",
       "answer:fixed_handicap=J9%20D4 fail=set_free_handicap", "",
       {"-size", "12", "-handicap", "2"},
       R"("result":"Void","winner":"","reason":"handicap placement differs",)"
       R"("detail":"White placed J9 D4, the board C3 K10; set_free_handicap C3 K10: )"
       R"(failed set_free_handicap","moves":0)",
       0, 0, "", 12},
      {"an engine that never answers a play", "moves=D4", "hang=play:1", "",
       {"-command-time", "200ms"},
       R"("result":"B+F","winner":"B","reason":"no answer",)"
       R"("detail":"play B D4: timeout after 200ms","moves":0)",
       1, 0, ""},
      {"an engine that never answers final_score", "moves=pass answer:final_score=W+7.5",
       "moves=pass hang=final_score:1", "", {"-command-time", "200ms"},
       R"("result":"B+F","winner":"B","reason":"no answer",)"
       R"("detail":"final_score: timeout after 200ms","moves":2)",
       1, 1, "\n;B[]\n;W[]"},
      {"an engine that closes its standard output and lives on", "moves=D4",
       "closeout=genmove:1", "", {"-move-time", "5s"},
       R"("result":"B+F","winner":"B","reason":"output ended",)"
       R"("detail":"genmove W: standard output ended","moves":1)",
       1, 0, "\n;B[dp]"},
      {"an engine that stops reading its input", "moves=D4,C3", "moves=Q16 deaf=genmove:1", "",
       {"-command-time", "200ms"},
       R"("result":"B+F","winner":"B","reason":"no answer",)"
       R"("detail":"play B C3: timeout after 200ms","moves":2)",
       2, 1, "\n;B[dp]\n;W[pd]"},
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
    if (c.genmove_guard_ms.empty()) {
      unsetenv("BOTWIRE_MATCH_GENMOVE_GUARD_MS");
    } else {
      setenv("BOTWIRE_MATCH_GENMOVE_GUARD_MS", c.genmove_guard_ms.c_str(), 1);
    }
    const ProgramRun run = Play(args);
    unsetenv("BOTWIRE_MATCH_GENMOVE_GUARD_MS");
    EXPECT_EQ(run.status, 0) << run.err;

    const std::string referee_json =
        referee.empty() ? ""
                        : R"(,"referee":{"command":"{R}","name":"Referee","version":"0.17"})";
    const std::string want_line =
        "{\"game\":1," + c.line + R"(,"moves-hash":H)" +
        R"(,"black":{"engine":1,"command":"{B}","name":"Black","version":"0.17","genmoves":)" +
        std::to_string(c.black_genmoves) +
        R"(,"move-time-mean":S,"move-time-max":S},"white":{"engine":2,"command":"{W}",)"
        R"("name":"White","version":"0.17","genmoves":)" +
        std::to_string(c.white_genmoves) + R"(,"move-time-mean":S,"move-time-max":S})" +
        referee_json + R"(,"started":"T","duration":S,"record":")" + dir.path() +
        R"(/ID-game-000001.sgf"})";
    const std::vector<std::string> lines = Lines(Mask(ReadFile(dir.path() + "/r.jsonl")));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], Expand(want_line, black, white, referee));

    game::GameOutcome outcome;
    ASSERT_TRUE(results::ParseGameLine(
        ReadFile(dir.path() + "/r.jsonl").substr(lines[0].size() + 1), &outcome));
    EXPECT_EQ(Mask(ReadFile(outcome.record)),
              "(;FF[4]GM[1]CA[UTF-8]AP[botwire-match:" BOTWIRE_VERSION "]SZ[" +
                  std::to_string(c.size) + "]KM[" + c.komi +
                  "]PB[Black 0.17]PW[White 0.17]DT[D]RE[" + outcome.result + "]" +
                  RulesProperty(c.flags) + c.moves +
                  ")\n");
    // One plain line per game on standard error when it is no terminal.
    EXPECT_TRUE(run.err.starts_with("game 1: " + outcome.result + " (")) << run.err;
  }
}

// The results keep each engine's slowest move, whichever move it was: here
// the second of Black's three thinks 300 ms on purpose, the others answer
// at once.
TEST_F(MatchTest, TheSlowestMoveIsKept) {
  const ProgramRun run =
      Play({"-black", Engine("B", "moves=D4,C3,resign overrun=2:300"), "-white",
            Engine("W", "moves=Q16,R4"), "-results", "r.jsonl"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<game::GameOutcome> games = Outcomes("r.jsonl");
  ASSERT_EQ(games.size(), 1u);
  const game::EngineSide& black = games[0].black;
  EXPECT_EQ(black.genmoves, 3);
  EXPECT_GE(black.move_seconds_max, 0.3);
  EXPECT_GE(black.move_seconds_max, black.move_seconds_mean);
  EXPECT_GE(black.move_seconds_mean, 0.1);  // 300 ms over three moves at least
}

TEST_F(MatchTest, EnginesHearTheWholeGameAndRecordsKeepTheAnalysis) {
  // The analysis of each genmove goes with its answer into the record: the
  // candidate with the most visits.
  const std::string analysis = testsupport::supervised::Percent(
      " D4 ->   10 (V: 40.00%) (N: 1.00%) PV: D4 Q16\n"
      "Q16 ->   30 (V: 55.50%) (N: 2.00%) PV: Q16\n");
  const std::string black = kEngine + " nameis=B%C3%A9 moves=D4,resign log=" + Path("b.log");
  const std::string white =
      kEngine + " nameis=W version=2 moves=G7 analysis=" + analysis + " log=" + Path("w.log");
  const std::string referee = Engine("R", "log=" + Path("r.log"));
  const ProgramRun run = Play({"-black", black, "-white", white, "-referee", referee, "-size",
                               "13", "-komi", "0.5", "-handicap", "2", "-sgf-dir", "sgf"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Before the first game each engine is started once and given the set-up
  // alone.
  const std::string check = "1 name\n2 version\n3 list_commands\n4 boardsize 13\n5 clear_board\n"
                            "6 komi 0.5\n7 fixed_handicap 2\n8 quit\n";
  const std::string setup = "3 boardsize 13\n4 clear_board\n5 komi 0.5\n6 fixed_handicap 2\n";
  EXPECT_EQ(ReadFile(Path("b.log")), check + "1 name\n2 version\n" + setup +
                                         "7 play W G7\n8 genmove B\n9 play W G7\n"
                                         "10 genmove B\n11 quit\n");
  EXPECT_EQ(ReadFile(Path("w.log")), check + "1 name\n2 version\n" + setup +
                                         "7 genmove W\n8 play B D4\n9 genmove W\n10 quit\n");
  EXPECT_EQ(ReadFile(Path("r.log")), check + "1 name\n2 version\n" + setup +
                                         "7 play W G7\n8 play B D4\n9 play W G7\n10 quit\n");
  // With a handicap White moves first; the stones are the root's AB.
  const std::vector<std::string> records = Records(Path("sgf"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Mask(ReadFile(records[0])),
            "(;FF[4]GM[1]CA[UTF-8]AP[botwire-match:" BOTWIRE_VERSION "]SZ[13]KM[0.5]HA[2]PB[Bé 0.17]PW[W 2]"
            "DT[D]RE[W+R]RU[Chinese]AB[dj][jd]\n"
            ";W[gg]C[best Q16: 30 visits, win rate 55.5%]\n"
            ";B[dj]C[best Q16: 1234 visits, win rate 52.97%]\n"
            ";W[gg]C[best Q16: 30 visits, win rate 55.5%])\n");
}

TEST_F(MatchTest, AFloodOfAnalysisGivesTheCommentsOfAQuietEngine) {
  // Far more candidate lines than a reply keeps, all of them lesser than the
  // best, which comes last: only a reading of every line as it arrives
  // finds it.
  std::string records[2];
  for (int flood = 0; flood < 2; ++flood) {
    const std::string extra = flood ? " analysisflood=40000" : "";
    const std::string black = kEngine + " nameis=B lines=3 moves=D4,C3,resign" + extra;
    const std::string white = kEngine + " nameis=W analysis=old lines=5 moves=Q16,R17" + extra;
    const std::string dir = flood ? "flood" : "quiet";
    const ProgramRun run = Play({"-black", black, "-white", white, "-sgf-dir", dir});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> files = Records(Path(dir));
    ASSERT_EQ(files.size(), 1u);
    records[flood] = Mask(ReadFile(files[0]));
  }
  EXPECT_NE(records[0].find(";B[dp]C[best Q16: 1234 visits, win rate 52.97%]\n"
                            ";W[pd]C[best Q16: 1234 visits, win rate 52.5%]"),
            std::string::npos)
      << records[0];
  EXPECT_EQ(records[1], records[0]);
}

TEST_F(MatchTest, ALongLineIsCutAndTheCutNotedInTheLog) {
  // A line of standard error four times the limit, then the analysis.
  const std::string black =
      kEngine + " nameis=B lines=1 moves=D4,resign hugeerr:genmove=" + std::to_string(4 << 14);
  const ProgramRun run = Play({"-black", black, "-white", Engine("W"), "-sgf-dir", "sgf",
                               "-log-dir", "logs"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string err_lines;
  for (const std::string& line : Lines(ReadFile(Logs(Path("logs"))["game-000001-black.log"]))) {
    std::string text;
    if (RE2::FullMatch(line, R"([0-9]+ ! (.*))", &text)) err_lines += text + "\n";
  }
  const std::string once = std::string(16384, 'e') + "\n[line cut at 16384 bytes]\n" +
                           " Q16 ->    1234 (V: 52.97%) (LCB: 48.84%) (N:  0.30%) PV: Q16 D4\n";
  EXPECT_EQ(err_lines, once + once);
  const std::vector<std::string> records = Records(Path("sgf"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(ReadFile(records[0]).find(";B[dp]C[best Q16: 1234 visits, win rate 52.97%]"),
            std::string::npos);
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
  const std::string head = "(;FF[4]GM[1]CA[UTF-8]AP[botwire-match:" BOTWIRE_VERSION "]SZ[9]KM[7.5]";
  const std::string one_two = "PB[One 0.17]PW[Two 0.17]DT[D]RE[W+R]RU[Chinese]";
  const std::string two_one = "PB[Two 0.17]PW[One 0.17]DT[D]RE[W+R]RU[Chinese]";
  const std::vector<std::string> records = Records(Path("sgf"));
  ASSERT_EQ(records.size(), 4u);
  const std::string a = "AB[cc]\n;W[gg]C[opening ends here (a.sgf, 1 move)])\n";
  const std::string b = "\n;B[ee]\n;W[cg]C[opening ends here (b.sgf, 2 moves)])\n";
  EXPECT_EQ(Mask(ReadFile(records[0])), head + one_two + a);
  EXPECT_EQ(Mask(ReadFile(records[1])), head + two_one + a);
  EXPECT_EQ(Mask(ReadFile(records[2])), head + one_two + b);
  EXPECT_EQ(Mask(ReadFile(records[3])), head + two_one + b);
  const std::string setup = "1 name\n2 version\n3 boardsize 9\n4 clear_board\n5 komi 7.5\n";
  EXPECT_EQ(ReadFile(Path("one.log")),
            "1 name\n2 version\n3 list_commands\n4 boardsize 9\n5 clear_board\n6 komi 7.5\n"
            "7 quit\n" +  // the check before the first game
            setup + "6 play B C7\n7 play W G3\n8 genmove B\n9 quit\n" +  // game 1
            setup + "6 play B C7\n7 play W G3\n8 quit\n" +                // game 2
            setup + "6 play B E5\n7 play W C3\n8 genmove B\n9 quit\n" +  // game 3
            setup + "6 play B E5\n7 play W C3\n8 quit\n");                // game 4
}

// A collection file, cut to its first 2 moves: the records and the
// engines hold those moves alone, the opening's end marked, and the games
// take the collection from its third record, cycling.
TEST_F(MatchTest, ACollectionCutToItsFirstMovesFromAChosenStart) {
  WriteFile(Path("book.sgf"),
            "(;SZ[9]C[first];B[ee];W[cc];B[gg];W[cg])\n"
            "(;SZ[9]AB[cc];W[gg];B[ee];W[gc])\n"
            "(;SZ[9]AB[aa]AW[ii])\n");
  const std::string black = Engine("One", "moves=resign log=" + Path("one.log"));
  const ProgramRun run = Play({"-black", black, "-white", Engine("Two", "moves=resign"), "-size",
                               "9", "-games", "4", "-openings", "book.sgf", "-openings-moves", "2",
                               "-openings-start", "3", "-sgf-dir", "sgf"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string head = "(;FF[4]GM[1]CA[UTF-8]AP[botwire-match:" BOTWIRE_VERSION "]SZ[9]KM[7.5]"
                           "PB[One 0.17]PW[Two 0.17]DT[D]RE[W+R]RU[Chinese]";
  const std::vector<std::string> records = Records(Path("sgf"));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(Mask(ReadFile(records[0])),
            head + "AB[aa]AW[ii]C[opening ends here (book.sgf, game 3, 0 moves)])\n");
  EXPECT_EQ(Mask(ReadFile(records[1])),
            head + "\n;B[ee]\n;W[cc]C[opening ends here (book.sgf, game 1, 2 moves)])\n");
  // White moves next, and resigns.
  EXPECT_EQ(Mask(ReadFile(records[2])),
            std::string(head).replace(head.find("RE[W+R]"), 7, "RE[B+R]") + "AB[cc]\n;W[gg]\n;B[ee]C[opening ends here (book.sgf, game 2, 2 moves)])\n");
  EXPECT_EQ(Mask(ReadFile(records[3])),
            head + "AB[aa]AW[ii]C[opening ends here (book.sgf, game 3, 0 moves)])\n");
  const std::string setup = "1 name\n2 version\n3 boardsize 9\n4 clear_board\n5 komi 7.5\n";
  EXPECT_EQ(ReadFile(Path("one.log")),
            "1 name\n2 version\n3 list_commands\n4 boardsize 9\n5 clear_board\n6 komi 7.5\n"
            "7 quit\n" +
            setup + "6 play B A9\n7 play W J1\n8 genmove B\n9 quit\n" +
            setup + "6 play B E5\n7 play W C7\n8 genmove B\n9 quit\n" +
            setup + "6 play B C7\n7 play W G3\n8 play B E5\n9 quit\n" +
            setup + "6 play B A9\n7 play W J1\n8 genmove B\n9 quit\n");
}

// An opening that ends in two passes is counted at once: what the count
// says of that node comes below the opening's own comment.
TEST_F(MatchTest, TheCountsCommentFollowsTheOpeningsOnItsLastNode) {
  WriteFile(Path("o.sgf"), "(;SZ[3];B[ca];W[];B[])");
  const ProgramRun run =
      Play({"-black", Engine("One"), "-white", Engine("Two", "answer:final_status_list=C3"),
            "-size", "3", "-scorer", "area", "-openings", "o.sgf", "-sgf-dir", "sgf"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> records = Records(Path("sgf"));
  ASSERT_EQ(records.size(), 1u);
  const std::string record = ReadFile(records[0]);
  EXPECT_TRUE(record.ends_with("\n;B[ca]\n;W[]\n;B[]TB[aa][ba][ab][bb][cb][ac][bc][cc]"
                               "C[opening ends here (o.sgf, game 1, 3 moves)\n"
                               "counted alive, listed as dead by White: C3])\n"))
      << record;
}

// A random order without a seed: the match draws one from its settings, so
// that two shards, a run and its continuation each give every game the
// same opening; a continuation under another seed is refused.
TEST_F(MatchTest, ARandomOrderIsTheSameInEveryShardAndContinuation) {
  std::string book;
  for (const char* move : {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh"}) {
    book += std::string("(;SZ[9];B[") + move + "])";
  }
  WriteFile(Path("book.sgf"), book);
  const auto match = [this](const std::string& games, const std::string& results,
                            std::vector<std::string> more) {
    std::vector<std::string> args = {"-black", Engine("One", "moves=resign"), "-white",
                                     Engine("Two", "moves=resign"), "-size", "9", "-games", games,
                                     "-alternate", "-openings", "book.sgf", "-openings-order",
                                     "random", "-results", results, "-sgf-dir", results + ".sgf"};
    args.insert(args.end(), more.begin(), more.end());
    const ProgramRun run = Play(args);
    EXPECT_EQ(run.status, 0) << run.err;
  };
  // Game number to the opening its record names.
  const auto openings_of = [this](const std::string& results) {
    std::map<int64_t, std::string> openings;
    for (const game::GameOutcome& o : Outcomes(results)) {
      std::string name;
      EXPECT_TRUE(RE2::PartialMatch(ReadFile(Path(o.record)),
                                    R"(C\[opening ends here \(book.sgf, (game \d+), 1 move\)\])",
                                    &name))
          << o.record;
      openings[o.game] = name;
    }
    return openings;
  };
  match("16", "whole.jsonl", {});
  const std::map<int64_t, std::string> whole = openings_of("whole.jsonl");
  ASSERT_EQ(whole.size(), 16u);
  std::set<std::string> sequential;
  for (int64_t game = 1; game <= 16; game += 2) {
    EXPECT_EQ(whole.at(game), whole.at(game + 1)) << "a pair shares its opening";
    sequential.insert(whole.at(game));
  }
  EXPECT_EQ(sequential.size(), 8u) << "each opening once per cycle";

  match("16", "s0.jsonl", {"-shard", "0/2"});
  match("16", "s1.jsonl", {"-shard", "1/2"});
  match("6", "c.jsonl", {});
  match("16", "c.jsonl", {});
  std::map<int64_t, std::string> shards = openings_of("s0.jsonl");
  shards.merge(openings_of("s1.jsonl"));
  EXPECT_EQ(shards, whole);
  EXPECT_EQ(openings_of("c.jsonl"), whole);

  // Every settings line names the same seed.
  std::string seed;
  ASSERT_TRUE(RE2::PartialMatch(ReadFile(Path("whole.jsonl")), R"("openings-seed":(\d+))", &seed));
  for (const char* results : {"s0.jsonl", "s1.jsonl", "c.jsonl"}) {
    EXPECT_NE(ReadFile(Path(results)).find("\"openings-seed\":" + seed + ","),
              std::string::npos)
        << results;
  }
  const ProgramRun other =
      Play({"-black", Engine("One", "moves=resign"), "-white", Engine("Two", "moves=resign"),
            "-size", "9", "-games", "16", "-alternate", "-openings", "book.sgf",
            "-openings-order", "random", "-openings-seed", seed + "1", "-results", "c.jsonl"});
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.err, "botwire-match: c.jsonl holds a match with other settings "
                       "(-openings-seed " + seed + " there, " + seed + "1 here); give another "
                       "-results file\n");
}

// What only the openings read can refuse: exit 2, nothing written.
TEST_F(MatchTest, OpeningsThatCannotServeTheMatchAreRefused) {
  WriteFile(Path("empty.sgf"), "no game here\n");
  WriteFile(Path("two.sgf"), "(;SZ[9];B[ee])(;SZ[9];B[cc])");
  struct Case {
    std::vector<std::string> flags;
    std::string message;
  };
  const Case cases[] = {
      {{"-openings", "empty.sgf"}, "-openings empty.sgf holds no game"},
      {{"-openings", "two.sgf", "-openings-start", "3"},
       "-openings-start 3 is beyond the 2 openings of -openings two.sgf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"-black", Engine("One"), "-white", Engine("Two"), "-size",
                                     "9", "-results", "r.jsonl"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProgramRun run = Play(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "botwire-match: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(Path("r.jsonl")));
  }
}

// Black wins every game: White resigns at its first move.
std::vector<std::string> TwoEngines(const std::string& games, const std::string& results) {
  return {"-black", Engine("One", "moves=D4,resign"), "-white", Engine("Two", "moves=resign"),
          "-games", games, "-alternate", "-results", results};
}

TEST_F(MatchTest, ParallelGamesEachWithItsOwnEngines) {
  const ProgramRun run = Play({"-black", Engine("One", "moves=D4,C3,resign log=" + Path("one")),
                               "-white", Engine("Two", "moves=Q16,R3,Q3,resign"), "-games", "6",
                               "-alternate", "-threads", "3", "-results", "r.jsonl",
                               "-sgf-dir", "sgf"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Engine One resigns at its third move, Two at its fourth: One loses
  // every game, as Black in the odd ones (4 moves), as White in the even
  // ones (5 moves).
  std::set<int64_t> games;
  for (const game::GameOutcome& o : Outcomes("r.jsonl")) {
    games.insert(o.game);
    EXPECT_EQ(o.result, o.game % 2 == 1 ? "W+R" : "B+R") << o.game;
    EXPECT_EQ(o.moves, o.game % 2 == 1 ? 4 : 5) << o.game;
    EXPECT_EQ(o.black.engine, o.game % 2 == 1 ? 1 : 2) << o.game;
    EXPECT_EQ(Lines(ReadFile(Path(o.record))).size(), static_cast<size_t>(o.moves + 1));
  }
  EXPECT_EQ(games, (std::set<int64_t>{1, 2, 3, 4, 5, 6}));
  // Every game started engine One afresh, after the check before the
  // first game: seven "1 name" lines.
  size_t starts = 0;
  for (const std::string& line : Lines(ReadFile(Path("one")))) starts += line == "1 name";
  EXPECT_EQ(starts, 7u);
  EXPECT_NE(run.out.find("6 games: 3 won by Black, 3 by White, 0 drawn, 0 void, 0 unknown\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n2 Two 0.17  6      6     0      100.0% [61.0%, 100.0%]  3         3  "),
            std::string::npos)
      << run.out;
}

TEST_F(MatchTest, ShardsMergeIntoTheSummaryOfTheWholeMatch) {
  const ProgramRun whole = Play(TwoEngines("5", "whole.jsonl"));
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::vector<std::string> shard0 = TwoEngines("5", "s0.jsonl");
  shard0.insert(shard0.end(), {"-shard", "0/2"});
  std::vector<std::string> shard1 = TwoEngines("5", "s1.jsonl");
  shard1.insert(shard1.end(), {"-shard", "1/2"});
  ASSERT_EQ(Play(shard0).status, 0);
  ASSERT_EQ(Play(shard1).status, 0);
  auto numbers = [this](const std::string& file) {
    std::vector<int64_t> numbers;
    for (const game::GameOutcome& o : Outcomes(file)) numbers.push_back(o.game);
    return numbers;
  };
  EXPECT_EQ(numbers("s0.jsonl"), (std::vector<int64_t>{2, 4}));
  EXPECT_EQ(numbers("s1.jsonl"), (std::vector<int64_t>{1, 3, 5}));

  const ProgramRun merged = Play({"-summary", "s0.jsonl", "s1.jsonl"});
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(Mask(merged.out), Mask(whole.out));
  EXPECT_NE(merged.out.find("5 games: "), std::string::npos) << merged.out;
  EXPECT_EQ(merged.err, "");

  const ProgramRun missing = Play({"-summary", "s0.jsonl", "nothing.jsonl"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "botwire-match: cannot read nothing.jsonl: no such file or directory\n");
}

TEST_F(MatchTest, ContinuationPlaysOnlyWhatIsMissing) {
  ASSERT_EQ(Play(TwoEngines("2", "r.jsonl")).status, 0);
  // The end of a run that grew the match to 4 games and stopped: game 3
  // interrupted, game 4 torn in its line.
  std::string grown_line = Lines(ReadFile(Path("r.jsonl")))[0] + "\n";
  ASSERT_TRUE(RE2::Replace(&grown_line, R"("games":2)", R"("games":4)"));
  game::GameOutcome interrupted;
  interrupted.game = 3;
  interrupted.result = "Void";
  interrupted.reason = game::Reason::kInterrupted;
  const std::string before =
      ReadFile(Path("r.jsonl")) + grown_line + results::FormatGameLine(interrupted);
  WriteFile(Path("r.jsonl"), before + R"({"game":4,"res)");

  // Other settings are refused, and so is a match that shrinks.
  std::vector<std::string> other = TwoEngines("4", "r.jsonl");
  other.insert(other.end(), {"-komi", "6.5"});
  const ProgramRun refused = Play(other);
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(refused.err, "botwire-match: r.jsonl holds a match with other settings (-komi 7.5 "
                         "there, 6.5 here); give another -results file\n");
  const ProgramRun shrunk = Play(TwoEngines("3", "r.jsonl"));
  EXPECT_EQ(shrunk.status, 2) << shrunk.err;
  EXPECT_EQ(shrunk.err, "botwire-match: r.jsonl holds a match with other settings (-games 4 "
                        "there, 3 here); give another -results file\n");
  EXPECT_EQ(ReadFile(Path("r.jsonl")), before + R"({"game":4,"res)");

  // The match goes on: games 3 and 4 are played, 1 and 2 are not again.
  const ProgramRun again = Play(TwoEngines("4", "r.jsonl"));
  ASSERT_EQ(again.status, 0) << again.err;
  std::vector<int64_t> order;
  for (const game::GameOutcome& o : Outcomes("r.jsonl")) order.push_back(o.game);
  EXPECT_EQ(order, (std::vector<int64_t>{1, 2, 3, 3, 4}));
  const std::vector<std::string> lines = Lines(ReadFile(Path("r.jsonl")));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[3] + "\n", grown_line);
  EXPECT_EQ(again.err.find("game 1:"), std::string::npos) << again.err;
  EXPECT_NE(again.out.find("4 games: "), std::string::npos) << again.out;

  // Everything is played: a third run plays nothing and prints the table.
  const ProgramRun done = Play(TwoEngines("4", "r.jsonl"));
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(done.out, again.out);
}

// An engine that cannot play the match's games stops it before the first
// game: no game, no results line, no table.
TEST_F(MatchTest, EnginesAreCheckedBeforeTheFirstGame) {
  struct Case {
    const char* what;
    std::string black, white, referee;  // whole command lines ("" no referee)
    std::vector<std::string> flags;
    std::string message;  // after "botwire-match: ", {B} {W} {R} the command lines quoted
  };
  const std::string weights = "stderr=Could%20not%20open%20weights%20file%0A";
  const Case cases[] = {
      {"cannot start", "./missing-engine", Engine("Two"), "", {},
       "cannot start engine \"./missing-engine\": fork/exec ./missing-engine: no such file or "
       "directory"},
      {"ends at start, with its error text", kEngine + " exit=name:1:4 " + weights,
       Engine("Two"), "", {},
       "engine {B} ended at \"name\": exit status 4\nlast lines of its standard error:\n"
       "  Could not open weights file"},
      {"refuses the board size", Engine("One"), Engine("Two", "fail=boardsize"), "",
       {"-size", "9"}, "engine {W} refused \"boardsize 9\": \"failed boardsize\""},
      {"refuses fixed_handicap", Engine("One", "fail=fixed_handicap"), Engine("Two"), "",
       {"-handicap", "2"}, "engine {B} refused \"fixed_handicap 2\": \"failed fixed_handicap\""},
      {"never answers name", Engine("One", "hang=name:1"), Engine("Two"), "",
       {"-start-time", "200ms"}, "engine {B} failed at \"name\": timeout after 200ms"},
      {"never answers komi", Engine("One"), Engine("Two", "hang=komi:1"), "",
       {"-command-time", "200ms"}, "engine {W} failed at \"komi 7.5\": timeout after 200ms"},
      {"the referee refuses list_commands", Engine("One"), Engine("Two"),
       Engine("R", "fail=list_commands"), {},
       "referee {R} refused \"list_commands\": \"failed list_commands\""},
      {"places one free handicap stone", Engine("One", "answer:place_free_handicap=D4"),
       Engine("Two"), "", {"-free-handicap", "3"},
       "engine {B} answered \"place_free_handicap 3\" with \"D4\": 1 stones, want 2 to 3"},
      {"refuses place_free_handicap when it plays Black in game 2",
       Engine("One", "answer:place_free_handicap=D4%20Q16"),
       Engine("Two", "fail=place_free_handicap"), "", {"-free-handicap", "2", "-alternate"},
       "engine {W} refused \"place_free_handicap 2\": \"failed place_free_handicap\""},
      {"refuses set_free_handicap", Engine("One", "answer:place_free_handicap=D4%20Q16"),
       Engine("Two", "fail=set_free_handicap"), "", {"-free-handicap", "2"},
       "engine {W} refused \"set_free_handicap D4 Q16\": \"failed set_free_handicap\""},
      {"refuses a command of its own", Engine("One"), Engine("Two", "fail=lz-setoption"), "",
       {"-engine-gtp", "2=komi 0.5", "-engine-gtp", "2=lz-setoption name x"},
       "engine {W} refused \"lz-setoption name x\": \"failed lz-setoption\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> args = {"-black", c.black, "-white", c.white, "-games", "3",
                                     "-results", dir.path() + "/r.jsonl"};
    if (!c.referee.empty()) args.insert(args.end(), {"-referee", c.referee});
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProgramRun run = Play(args);
    EXPECT_EQ(run.status, 1);
    std::string message = c.message;
    RE2::GlobalReplace(&message, R"(\{B\})", "\"" + c.black + "\"");
    RE2::GlobalReplace(&message, R"(\{W\})", "\"" + c.white + "\"");
    RE2::GlobalReplace(&message, R"(\{R\})", "\"" + c.referee + "\"");
    EXPECT_EQ(run.err, "botwire-match: " + message + "\n");
    EXPECT_EQ(Lines(ReadFile(dir.path() + "/r.jsonl")).size(), 1u);  // the settings alone
    EXPECT_EQ(run.out, "");
  }
}

// A set-up that passes the check but is refused in every game (here an
// opening one engine refuses): each game is Void, and the third in a row
// ends the match.
TEST_F(MatchTest, SetUpRefusedInThreeGamesInARowStopsTheMatch) {
  std::filesystem::create_directory(Path("openings"));
  WriteFile(Path("openings/a.sgf"), "(;SZ[9];B[ee];W[cg])");
  struct Case {
    std::string white, referee;
    std::string detail;
  };
  // The same whether a player or the referee refuses.
  for (const Case& c : {Case{Engine("Two", "illegal=C3"), "", "White play W C3: illegal move"},
                        Case{Engine("Two"), Engine("R", "illegal=C3"),
                             "referee play W C3: illegal move"}}) {
    SCOPED_TRACE(c.detail);
    TempDir dir;
    std::vector<std::string> args = {"-black", Engine("One", "moves=resign"), "-white", c.white,
                                     "-size", "9", "-games", "5", "-openings", Path("openings"),
                                     "-results", dir.path() + "/r.jsonl"};
    if (!c.referee.empty()) args.insert(args.end(), {"-referee", c.referee});
    const ProgramRun run = Play(args);
    EXPECT_EQ(run.status, 1);
    const std::vector<game::GameOutcome> games = Outcomes(dir.path() + "/r.jsonl");
    ASSERT_EQ(games.size(), 3u);
    for (const game::GameOutcome& o : games) {
      EXPECT_EQ(o.result, "Void");
      EXPECT_EQ(o.reason, game::Reason::kOpeningRefused);
      EXPECT_EQ(o.detail, c.detail);
    }
    EXPECT_NE(run.err.find("botwire-match: 3 games in a row ended with a refused set-up; the "
                           "last: " + c.detail + "\n"),
              std::string::npos)
        << run.err;
  }
}

TEST_F(MatchTest, ARealMatchOfTheDemoEngineOn9x9) {
  const std::string demo = DEMO_ENGINE_PATH;
  const ProgramRun run = Play({"-black", demo + " --playouts=100 --seed=1", "-white",
                               demo + " --playouts=100 --seed=2", "-size", "9", "-games", "2",
                               "-alternate", "-threads", "2", "-results", "r.jsonl", "-sgf-dir",
                               "sgf"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<game::GameOutcome> games = Outcomes("r.jsonl");
  ASSERT_EQ(games.size(), 2u);
  for (const game::GameOutcome& o : games) {
    const std::string line = results::FormatGameLine(o);
    // An engine that judges dead stones (final_status_list) has its games
    // counted; one that does not, scored.
    EXPECT_TRUE(o.reason == game::Reason::kResignation || o.reason == game::Reason::kScore ||
                o.reason == game::Reason::kDeadAgreed || o.reason == game::Reason::kAfterCleanup)
        << line;
    EXPECT_NE(o.winner, 0) << line;
    EXPECT_EQ(o.black.name, "botwire demo");
    // The record holds the game as played, and reads back.
    const stonerec::GameRecord record =
        stonerec::MainLineOf(stonerec::ParseSgf(ReadFile(Path(o.record))));
    EXPECT_EQ(record.Size, 9);
    int64_t moves = 0, comments = 0;
    for (const stonerec::RecordNode& node : record.Nodes) moves += node.C != 0;
    EXPECT_EQ(moves, o.moves) << line;
    const std::string text = ReadFile(Path(o.record));
    for (size_t at = 0; (at = text.find("C[best ", at)) != std::string::npos; ++at) ++comments;
    EXPECT_EQ(comments, o.moves) << text;  // every move has its analysis
  }
}

TEST_F(MatchTest, AFreeHandicapGoesFromBlackToWhite) {
  const std::string black = Engine("B", "answer:place_free_handicap=D4%20q16 moves=pass");
  const std::string white = Engine("W", "moves=resign log=" + Path("w.log"));
  const ProgramRun run = Play({"-black", black, "-white", white, "-referee",
                               Engine("R", "log=" + Path("r.log")), "-free-handicap", "3",
                               "-results", "r.jsonl", "-sgf-dir", "sgf"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Fewer stones than asked are allowed; White moves first, and resigns.
  EXPECT_EQ(Outcomes("r.jsonl").at(0).result, "B+R");
  EXPECT_NE(ReadFile(Path("w.log")).find("6 set_free_handicap D4 Q16\n7 genmove W\n"),
            std::string::npos)
      << ReadFile(Path("w.log"));
  EXPECT_NE(ReadFile(Path("r.log")).find("6 set_free_handicap D4 Q16\n"), std::string::npos)
      << ReadFile(Path("r.log"));
  const std::string record = ReadFile(Path(Outcomes("r.jsonl").at(0).record));
  EXPECT_NE(record.find("HA[2]PB[B 0.17]PW[W 0.17]"), std::string::npos);
  EXPECT_NE(record.find("RE[B+R]RU[Chinese]AB[dp][pd])\n"), std::string::npos) << record;

  // An engine that places its stones well for the check before the first
  // game and badly in the game forfeits it.
  WriteFile(Path("black.sh"),
            "#!/bin/sh\nif [ -e " + Path("started") + " ]; then set -- \"$@\" " +
                "answer:place_free_handicap=D4%20d4; fi\ntouch " + Path("started") + "\nexec " +
                black + " \"$@\"\n",
            true);
  const ProgramRun forfeit = Play({"-black", Path("black.sh"), "-white", white, "-free-handicap",
                                   "3", "-results", "forfeit.jsonl"});
  ASSERT_EQ(forfeit.status, 0) << forfeit.err;
  const game::GameOutcome o = Outcomes("forfeit.jsonl").at(0);
  EXPECT_EQ(o.result, "W+F");
  EXPECT_EQ(o.reason, game::Reason::kBadHandicap);
  EXPECT_EQ(o.detail, "place_free_handicap 3: D4 d4 (d4 twice)");
}

TEST_F(MatchTest, TheDemoEnginePlaysHandicapGames) {
  const std::string demo = DEMO_ENGINE_PATH;
  struct Case {
    std::vector<std::string> flags;
    int64_t stones;  // the record's HA and its AB stones
  };
  // The demo engine places at most the fixed points (4 on 8x8) when asked
  // for more: the record takes the count placed.
  for (const Case& c : {Case{{"-size", "9", "-handicap", "3"}, 3},
                        Case{{"-size", "8", "-free-handicap", "6"}, 4}}) {
    TempDir dir;
    std::vector<std::string> args = {"-black", demo + " --playouts=50 --seed=1", "-white",
                                     demo + " --playouts=50 --seed=2", "-games", "2",
                                     "-alternate", "-threads", "2", "-results",
                                     dir.path() + "/r.jsonl", "-sgf-dir", dir.path()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProgramRun run = Play(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<game::GameOutcome> games = Outcomes(dir.path() + "/r.jsonl");
    ASSERT_EQ(games.size(), 2u);
    for (const game::GameOutcome& o : games) {
      const std::string line = results::FormatGameLine(o);
      EXPECT_FALSE(game::IsEngineFault(o.reason)) << line;
      EXPECT_NE(o.winner, 0) << line;
      const stonerec::Kifu kifu = stonerec::ParseSgf(ReadFile(o.record));
      EXPECT_EQ(kifu.Handicap, c.stones) << line;
      EXPECT_EQ(kifu.Root->Steup.size(), static_cast<size_t>(c.stones)) << line;
      // White moves first after the handicap.
      ASSERT_NE(kifu.Root->GetChild(), nullptr);
      EXPECT_EQ(kifu.Root->GetChild()->C, -1) << line;
    }
  }
}

// Against a real engine of another make: games that end in two passes get
// a result, even where the two engines count by other rules.
TEST_F(MatchTest, TheDemoEngineAgainstGnuGoGetsRealResults) {
  const std::string gnugo = testsupport::FindProgram("gnugo");
  ASSERT_NE(gnugo, "") << "GNU Go (gnugo) not found; scripts/setup.sh installs it";
  const ProgramRun run =
      Play({"-black", std::string(DEMO_ENGINE_PATH) + " --playouts=100 --seed=1 --resign=0",
            "-white", gnugo + " --mode gtp --level 1", "-size", "9", "-games", "4", "-alternate",
            "-threads", "4", "-max-moves", "300", "-results", "r.jsonl"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<game::GameOutcome> games = Outcomes("r.jsonl");
  ASSERT_EQ(games.size(), 4u);
  for (const game::GameOutcome& o : games) {
    const std::string line = results::FormatGameLine(o);
    EXPECT_NE(o.result, "?") << line;
    EXPECT_NE(o.winner, 0) << line;
    EXPECT_TRUE(o.reason == game::Reason::kResignation || o.reason == game::Reason::kScore ||
                o.reason == game::Reason::kSameWinner || o.reason == game::Reason::kDeadAgreed ||
                o.reason == game::Reason::kAfterCleanup ||
                o.reason == game::Reason::kOneScoreAgrees)
        << line;
  }
}

// A game of GNU Go 3.8 against itself on 9x9 that ends with White's G7
// dead, as GNU Go judges it (final_score B+9.5): counted as the stones
// stand it is W+24.5. Each row replays it with test engines that judge the
// dead stones as the row says.
TEST_F(MatchTest, DeadStonesInTheCount) {
  const std::string black_moves = "moves=C6,D5,D6,F5,G3,F6,H6,B6,H2,A7,B8,J2,G4,E6,H4,J1,pass";
  const std::string white_moves = "moves=C5,C4,D4,E4,F2,G7,B5,G2,A6,A5,H1,F3,E5,F4,G1,pass";
  const std::string cleanup = "answer:list_commands=genmove%0Akgs-genmove_cleanup";
  // GNU Go's own clean-up of the position, White first: Black takes G7.
  const std::string black_cleanup = "cleanup=H7,G8,F8,J5,B7,H8,F7,G6,H5,H3,pass";
  const std::string white_cleanup = "cleanup=A4,B3,C3,D2,E2,pass,pass,pass,pass,pass,pass";
  // The territory GNU Go lists (final_status_list black_territory and
  // white_territory), and G7's point, as the record's last node marks it.
  const std::string territory =
      "TB[aa][ba][ca][da][ea][fa][ga][ha][ia][ab][cb][db][eb][fb][gb][hb][ib][bc][cc][dc][ec]"
      "[fc][gc][hc][ic][gd][id][ge][he][ie][if][hg][ig]"
      "TW[af][bf][ag][bg][cg][dg][eg][ah][bh][ch][dh][eh][ai][bi][ci][di][ei][fi]";
  struct Case {
    const char* what;
    std::string black, white;  // test engine arguments beyond the moves
    std::vector<std::string> flags;
    std::string result, reason, detail;
    int64_t moves;
    std::string last_node;  // the record's last line; empty: not checked
  };
  const Case cases[] = {
      {"-scorer area: both list G7 as dead", "answer:final_status_list=G7",
       "answer:final_status_list=G7", {"-scorer", "area"}, "B+9.5",
       "area count, dead stones agreed", "", 33, ";B[]" + territory + "C[dead: G7])"},
      {"-scorer area: the lists differ and no clean-up is known: the stones as they stand",
       "answer:final_status_list=G7", "", {"-scorer", "area"}, "W+24.5", "area count",
       "counted alive, listed as dead by Black: G7", 33, ""},
      {"the lists differ: a clean-up phase, then every stone alive",
       "answer:final_status_list=G7 " + cleanup + " " + black_cleanup,
       cleanup + " " + white_cleanup, {}, "B+9.5", "area count after clean-up", "", 55, ""},
      {"different winners: the score the board backs with its engine's dead stones stands",
       "answer:final_status_list=G7 answer:final_score=B+9.5",
       "fail=final_status_list answer:final_score=W+3", {}, "B+9.5",
       "one score agrees with the board",
       "Black B+9.5, White W+3; dead: Black G7, White ? failed final_status_list; area count "
       "with Black's dead stones B+9.5",
       33, ";B[]" + territory + "C[dead: G7])"},
      {"different winners, each backed by its own dead stones",
       "answer:final_status_list=G7 answer:final_score=B+9.5", "answer:final_score=W+24.5", {},
       "?", "scores disagree", "Black B+9.5, White W+24.5; dead: Black G7, White none", 33, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> args = {"-black", Engine("Black", black_moves + " " + c.black),
                                     "-white", Engine("White", white_moves + " " + c.white),
                                     "-size", "9", "-results", dir.path() + "/r.jsonl",
                                     "-sgf-dir", dir.path()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProgramRun run = Play(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<game::GameOutcome> games = Outcomes(dir.path() + "/r.jsonl");
    ASSERT_EQ(games.size(), 1u);
    const game::GameOutcome& o = games[0];
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(game::ReasonText(o.reason), c.reason);
    EXPECT_EQ(o.detail, c.detail);
    EXPECT_EQ(o.moves, c.moves);
    const std::vector<std::string> record = Lines(ReadFile(o.record));
    ASSERT_FALSE(record.empty());
    if (!c.last_node.empty()) {
      EXPECT_EQ(record.back(), c.last_node);
    }
    // The record reads back as the game played.
    stonerec::Board board(9);
    for (const stonerec::RecordNode& node :
         stonerec::MainLineOf(stonerec::ParseSgf(ReadFile(o.record))).Nodes) {
      if (node.C != 0) {
        EXPECT_EQ(board.Play(static_cast<int>(node.C), node.X, node.Y),
                  stonerec::MoveError::kOk);
      }
    }
  }
}

// Games of GNU Go (against itself and against the demo engine, some with a
// handicap, some with dead stones at the end) kept with GNU Go's own
// judgement of their last position: its final_score and its dead stones
// (testdata/scoring/scores.txt: "RECORD SCORE [DEAD...]"). Test engines
// replay each game and answer final_status_list and final_score as GNU Go
// did; the match's count must come to GNU Go's score.
TEST_F(MatchTest, CountsOfGamesAsGnuGoScoresThem) {
  const std::string data = SCORING_DIR;
  const std::vector<std::string> lines = Lines(ReadFile(data + "/scores.txt"));
  ASSERT_GE(lines.size(), 10u);
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') continue;
    SCOPED_TRACE(line);
    const size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos);
    const std::string name = line.substr(0, space);
    std::string score = line.substr(space + 1), dead;
    if (const size_t more = score.find(' '); more != std::string::npos) {
      dead = score.substr(more + 1);
      score.resize(more);
    }
    const stonerec::GameRecord record =
        stonerec::MainLineOf(stonerec::ParseSgf(ReadFile(data + "/" + name)));
    std::string moves[2];  // Black's, White's
    for (const stonerec::RecordNode& node : record.Nodes) {
      if (node.C == 0) continue;
      std::string& list = moves[node.C == 1 ? 0 : 1];
      list += (list.empty() ? "" : ",") +
              (node.X == -1 ? std::string("pass")
                            : stonerec::CoorToBoardNode(node.X, node.Y, record.Size));
    }
    const std::string judged = " answer:final_status_list=" +
                               testsupport::supervised::Percent(dead) +
                               " answer:final_score=" + score;
    TempDir dir;
    std::vector<std::string> args = {
        "-black", Engine("Black", "moves=" + moves[0] + judged),
        "-white", Engine("White", "moves=" + moves[1] + judged),
        "-size", std::to_string(record.Size), "-komi", game::ShortestDecimal(record.Komi),
        "-scorer", "area", "-max-moves", "0", "-results", dir.path() + "/r.jsonl"};
    if (record.Handicap > 0) {
      args.insert(args.end(), {"-handicap", std::to_string(record.Handicap)});
    }
    const ProgramRun run = Play(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<game::GameOutcome> games = Outcomes(dir.path() + "/r.jsonl");
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].result, score) << results::FormatGameLine(games[0]);
  }
}

// GNU Go places a fixed handicap on the fourth line from 12x12 up, the
// board on the third below 13x13: on 12x12 they differ, and GNU Go is set
// up again with the board's stones, so that its moves stay legal.
TEST_F(MatchTest, GnuGoPlaysTheBoardsHandicapOn12x12) {
  const std::string gnugo = testsupport::FindProgram("gnugo");
  ASSERT_NE(gnugo, "") << "GNU Go (gnugo) not found; scripts/setup.sh installs it";
  const std::string engine = gnugo + " --mode gtp --level 0 --chinese-rules";
  const ProgramRun run =
      Play({"-black", engine, "-white", engine, "-size", "12", "-handicap", "2", "-games", "2",
            "-threads", "2", "-max-moves", "400", "-results", "r.jsonl", "-log-dir", "logs"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<game::GameOutcome> games = Outcomes("r.jsonl");
  ASSERT_EQ(games.size(), 2u);
  for (const game::GameOutcome& o : games) {
    const std::string line = results::FormatGameLine(o);
    EXPECT_FALSE(o.result.ends_with("+F")) << line;
    EXPECT_NE(o.result, "Void") << line;
  }
  const std::string log = ReadFile(Logs(Path("logs"))["game-000001-black.log"]);
  EXPECT_NE(log.find("> 9 set_free_handicap C3 K10\n"), std::string::npos) << log;
}

// Reads lines from `fd` until `count` of them hold `word`; false when the
// stream ends or nothing comes for kPatience first.
// A FIFO is opened for reading and writing (O_RDWR): with the test itself as
// a writer it never reads as ended between two engines that write to it, so
// poll() blocks until a line comes instead of reporting the end again and
// again. The end of any other stream ends the wait.
bool AwaitLines(int fd, const std::string& word, int count) {
  constexpr int kPatienceMs = 30000;  // a hang guard, never a pause
  std::string text;
  char buf[4096];
  int seen = 0;
  while (seen < count) {
    pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, kPatienceMs) <= 0) return false;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    text.append(buf, static_cast<size_t>(n));
    seen = 0;
    for (const std::string& line : Lines(text)) seen += line.find(word) != std::string::npos;
  }
  return true;
}

TEST_F(MatchTest, AStopEndsTheGamesInPlayAndEveryEngine) {
  struct Case {
    int sig;
    int status;
    bool exec;  // whether the engine script execs its engine
  };
  for (const Case& c : {Case{SIGINT, 130, true}, Case{SIGTERM, 143, false}}) {
    SCOPED_TRACE(c.sig);
    TempDir dir;
    const std::string d = dir.path();
    // Each engine notes its pid; in the first run the Black engines tell
    // the test through a FIFO that their genmove has come, and never answer
    // it. The command lines stay the same for the second run.
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
    WriteFile(d + "/extra", "hang=genmove:1 log=" + d + "/fifo");
    WriteFile(d + "/engine.sh",
              "#!/bin/sh\necho $$ >> " + d + "/pids\n" + (c.exec ? "exec " : "") + kEngine +
                  " \"$@\" $(cat " + d + "/extra)\n",
              true);
    const std::vector<std::string> args = {
        "-black", d + "/engine.sh nameis=One moves=D4,resign", "-white",
        d + "/engine.sh nameis=Two moves=Q16", "-games", "4", "-threads", "2",
        "-results", d + "/r.jsonl", "-sgf-dir", d + "/sgf"};
    testsupport::supervised::Started started = testsupport::supervised::Start(kMatch, args, d);
    ASSERT_GT(started.pid, 0);
    const int fifo = open((d + "/fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    // A write end of the test's own, so that the reading never sees an end
    // of stream between one engine's close (the check before the first
    // game ends its engines) and the next engine's open.
    const int keep = open((d + "/fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(keep, 0);
    const bool in_play = AwaitLines(fifo, "genmove", 2);  // both games wait on Black
    kill(started.pid, c.sig);
    const ProgramRun run = testsupport::supervised::Finish(started);
    close(keep);
    close(fifo);
    ASSERT_TRUE(in_play);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(run.leftovers.empty());
    for (const std::string& pid : Lines(ReadFile(d + "/pids"))) {
      EXPECT_FALSE(testsupport::supervised::Alive(std::stoi(pid))) << pid;
    }
    EXPECT_EQ(Lines(ReadFile(d + "/pids")).size(), 6u);  // 2 for the check, 2 per game

    // Games 1 and 2 were in play; 3 and 4 never started. The lines and
    // records written are whole.
    std::vector<game::GameOutcome> games = Outcomes(d + "/r.jsonl");
    ASSERT_EQ(games.size(), 2u);
    for (const game::GameOutcome& o : games) {
      EXPECT_EQ(o.result, "Void");
      EXPECT_EQ(o.reason, game::Reason::kInterrupted);
      EXPECT_EQ(o.moves, 0);
      EXPECT_NE(ReadFile(o.record).find("RE[Void]RU[Chinese])\n"), std::string::npos);
    }
    EXPECT_EQ(games[0].game + games[1].game, 3);
    // They count as Void until they are played again.
    EXPECT_TRUE(run.out.starts_with(
        "2 games: 0 won by Black, 0 by White, 0 drawn, 2 void, 0 unknown\n"))
        << run.out;

    // Run again: the interrupted games are played again, then the others;
    // their records replace the interrupted ones.
    WriteFile(d + "/extra", "");
    const ProgramRun again = Play(args);
    EXPECT_EQ(again.status, 0) << again.err;
    games = results::LatestGames(Outcomes(d + "/r.jsonl"));
    ASSERT_EQ(games.size(), 4u);
    for (const game::GameOutcome& o : games) {
      EXPECT_EQ(o.result, "W+R") << o.game;
      EXPECT_NE(ReadFile(o.record).find("RE[W+R]"), std::string::npos) << o.game;
    }
    EXPECT_EQ(Records(d + "/sgf").size(), 4u);
    EXPECT_EQ(Lines(ReadFile(d + "/pids")).size(), 16u);
  }
}


// The threads of process `pid` (its /proc/PID/status line); -1 when it
// cannot be read.
int ThreadsOf(pid_t pid) {
  int threads = -1;
  for (const std::string& line : Lines(ReadFile("/proc/" + std::to_string(pid) + "/status"))) {
    if (RE2::FullMatch(line, R"(Threads:\s*(\d+))", &threads)) break;
  }
  return threads;
}

TEST_F(MatchTest, SixtyFourGamesAtOnceOnAFewThreads) {
  const char* design = getenv("BOTWIRE_MATCH_DESIGN");
  if (design != nullptr && std::string_view(design) == "threads") {
    GTEST_SKIP() << "the thread-per-game design has a thread per game";
  }
  const std::string d = dir_.path();
  // Every Black engine tells the test that its game has reached genmove,
  // and never answers it: all 64 games are in play at once.
  ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
  const int fifo = open((d + "/fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  testsupport::supervised::Started started = testsupport::supervised::Start(
      kMatch,
      {"-black", Engine("One", "hang=genmove:1 log=" + d + "/fifo"), "-white", Engine("Two"),
       "-games", "64", "-threads", "64", "-results", d + "/r.jsonl"},
      d);
  ASSERT_GT(started.pid, 0);
  const bool in_play = AwaitLines(fifo, "genmove", 64);
  const int threads = ThreadsOf(started.pid);
  kill(started.pid, SIGTERM);
  const ProgramRun run = testsupport::supervised::Finish(started);
  close(fifo);
  ASSERT_TRUE(in_play);
  EXPECT_GT(threads, 0);
  EXPECT_LE(threads, 16);
  EXPECT_EQ(run.status, 143) << run.err;
  EXPECT_TRUE(run.leftovers.empty());
  const std::vector<game::GameOutcome> games = Outcomes(d + "/r.jsonl");
  EXPECT_EQ(games.size(), 64u);
  for (const game::GameOutcome& o : games)
    EXPECT_EQ(o.reason, game::Reason::kInterrupted) << o.game;
}

// The pids in a file of one pid per line.
std::vector<pid_t> PidsIn(const std::string& path) {
  std::vector<pid_t> pids;
  for (const std::string& line : Lines(ReadFile(path))) pids.push_back(std::stoi(line));
  return pids;
}

TEST_F(MatchTest, WhatAnEngineLeavesBehindEndsWithIt) {
  // A child in its group, one that ran setsid, a daemon, a daemon that
  // ignores SIGTERM and one whose environment was cleared (no marker: it
  // waits for the end of the match).
  const std::string black = Engine(
      "Black", "moves=D4,resign spawn=group:60 spawn=setsid:60 spawn=daemon:60 "
               "spawn=daemon:60:ignoreterm spawn=daemon:60:bare spawnlog=" + Path("pids"));
  const ProgramRun run = Play({"-black", black, "-white", Engine("White"), "-games", "2",
                               "-results", "r.jsonl"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<game::GameOutcome> games = Outcomes("r.jsonl");
  ASSERT_EQ(games.size(), 2u);
  for (const game::GameOutcome& o : games) EXPECT_EQ(o.result, "W+R");
  // Five each time Black's engine starts: for the check before the first
  // game and for each of the two games.
  const std::vector<pid_t> pids = PidsIn(Path("pids"));
  EXPECT_EQ(pids.size(), 15u);
  for (pid_t pid : pids) EXPECT_FALSE(testsupport::supervised::Alive(pid)) << pid;
}

TEST_F(MatchTest, AGameEndsOnlyTheOrphansOfItsOwnEngines) {
  // Two games at once. The check before the first game starts a plain
  // engine; then the first Black engine to start leaves a child that ran
  // setsid and a daemon, and never answers its genmove; the other leaves
  // the same and resigns.
  const std::string d = dir_.path();
  ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
  WriteFile(d + "/black.sh",
            "#!/bin/sh\nif mkdir " + d + "/checked 2>/dev/null; then\n  exec " +
                Engine("Check") + "\nfi\nif mkdir " + d + "/first 2>/dev/null; then\n  exec " +
                Engine("Long", "spawn=setsid:60 spawn=daemon:60 spawnlog=" + d + "/long hang=genmove:1 log=" +
                                   d + "/fifo") +
                "\nfi\nexec " + Engine("Short", "spawn=setsid:60 spawn=daemon:60 spawnlog=" + d +
                                                    "/short moves=resign") +
                "\n",
            true);
  testsupport::supervised::Started started =
      testsupport::supervised::Start(kMatch,
                                     {"-black", d + "/black.sh", "-white", Engine("White"),
                                      "-games", "2", "-threads", "2", "-results", d + "/r.jsonl"},
                                     d);
  ASSERT_GT(started.pid, 0);
  const int fifo = open((d + "/fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const bool long_in_play = AwaitLines(fifo, "genmove", 1);
  // The match tells of each game once it is over, its engines and their
  // orphans gone.
  const bool short_over = AwaitLines(started.err_fd, "game ", 1);
  const std::vector<pid_t> long_orphans = PidsIn(d + "/long"), short_orphans = PidsIn(d + "/short");
  std::vector<bool> long_alive, short_alive;
  for (pid_t pid : long_orphans) long_alive.push_back(testsupport::supervised::Alive(pid));
  for (pid_t pid : short_orphans) short_alive.push_back(testsupport::supervised::Alive(pid));
  kill(started.pid, SIGTERM);
  const ProgramRun run = testsupport::supervised::Finish(started);
  close(fifo);
  ASSERT_TRUE(long_in_play);
  ASSERT_TRUE(short_over);
  EXPECT_EQ(long_alive, (std::vector<bool>{true, true})) << "the game in play lost them";
  EXPECT_EQ(short_alive, (std::vector<bool>{false, false})) << "they outlived their game";
  EXPECT_EQ(run.status, 143) << run.err;
  EXPECT_TRUE(run.leftovers.empty());
  for (pid_t pid : long_orphans) EXPECT_FALSE(testsupport::supervised::Alive(pid));
}

TEST_F(MatchTest, AMatchProgramThatCrashesTakesItsEnginesAlong) {
  // The engines outlive the end of their input (linger), so only the
  // crash cleanup can end them.
  struct Case {
    int sig;
    std::string script;  // the engine's script, after its "#!" line
    size_t pids;         // how many pids its engines note in the check and the game
  };
  const std::string engine = kEngine + " analysis=none linger spawnlog=$(dirname $0)/pids";
  const Case cases[] = {
      // A script that does not exec its engine, the engine in its group, a
      // daemon that has left both, and a child in the group that carries
      // no marker.
      {SIGSEGV,
       "echo $$ >> $(dirname $0)/pids\n" + engine +
           " spawn=daemon:60 spawn=group:60:bare \"$@\"\n",
       2 * 9},
      // An engine that runs with an empty environment, so that only its
      // process group tells it and its child apart.
      {SIGABRT, "echo $$ >> $(dirname $0)/pids\nexec env -i " + engine + " spawn=group:60 \"$@\"\n",
       2 * 6},
  };
  rlimit no_core{0, 0};
  getrlimit(RLIMIT_CORE, &no_core);
  const rlimit saved = no_core;
  no_core.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &no_core);  // the crashing match leaves no core file
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    TempDir dir;
    const std::string d = dir.path();
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
    WriteFile(d + "/engine.sh", "#!/bin/sh\n" + c.script, true);
    testsupport::supervised::Started started = testsupport::supervised::Start(
        kMatch, {"-black", d + "/engine.sh hang=genmove:1 log=" + d + "/fifo", "-white",
                 d + "/engine.sh", "-referee", d + "/engine.sh", "-results", d + "/r.jsonl"},
        d);
    ASSERT_GT(started.pid, 0);
    const int fifo = open((d + "/fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const bool in_play = AwaitLines(fifo, "genmove", 1);
    kill(started.pid, c.sig);
    const ProgramRun run = testsupport::supervised::Finish(started, std::chrono::seconds(10));
    close(fifo);
    ASSERT_TRUE(in_play);
    EXPECT_EQ(run.status, 128 + c.sig) << run.err;
    EXPECT_TRUE(run.leftovers.empty()) << run.leftovers.size() << " processes left";
    const std::vector<pid_t> pids = PidsIn(d + "/pids");
    EXPECT_EQ(pids.size(), c.pids);
    for (pid_t pid : pids) EXPECT_FALSE(testsupport::supervised::Alive(pid)) << pid;
  }
  setrlimit(RLIMIT_CORE, &saved);
}

TEST_F(MatchTest, LogsOfEveryEngine) {
  const std::string black = Engine("Black", "moves=D4,resign analysis=old lines=1");
  // White plays on Black's stone: the referee takes it, and the referee's
  // log notes what the match's board would have said.
  const ProgramRun run = Play({"-black", black, "-white", Engine("White", "moves=D4"),
                               "-referee", Engine("Referee"), "-size", "9", "-games", "2",
                               "-log-dir", "logs"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> logs = Logs(Path("logs"));
  std::set<std::string> files;
  for (const auto& [name, path] : logs) files.insert(name);
  EXPECT_EQ(files, (std::set<std::string>{"game-000001-black.log", "game-000001-white.log",
                                          "game-000001-referee.log", "game-000002-black.log",
                                          "game-000002-white.log", "game-000002-referee.log"}));
  // Each stream in its order (a command and its answer are seen by two
  // threads, so the two streams may interleave either way).
  std::map<char, std::string> streams;
  const std::vector<std::string> lines = Lines(ReadFile(logs["game-000002-black.log"]));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(RE2::FullMatch(lines[0], R"(# game 2 black, started [0-9-]+T[0-9:]+Z)")) << lines[0];
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string stream, text;
    ASSERT_TRUE(RE2::FullMatch(lines[i], R"([0-9]+ ([<>!]) (.*))", &stream, &text)) << lines[i];
    streams[stream[0]] += text + "\n";
  }
  EXPECT_EQ(streams['>'], "1 name\n2 version\n3 boardsize 9\n4 clear_board\n5 komi 7.5\n"
                          "6 genmove B\n7 play W D4\n8 genmove B\n9 quit\n");
  // The answer to "quit" may or may not be read before the engine goes.
  const std::string answers = "=1 Black\n\n=2 0.17\n\n=3 \n\n=4 \n\n=5 \n\n=6 D4\n\n=7 \n\n"
                              "=8 resign\n\n";
  EXPECT_EQ(streams['<'].substr(0, answers.size()), answers);
  const std::string analysis = " Q16 ->    1234 (V: 52.50%) (N: 12.25%) PV: Q16 D4 Q3 R5\n";
  EXPECT_EQ(streams['!'], analysis + analysis);
  const std::string referee = ReadFile(logs["game-000002-referee.log"]);
  EXPECT_TRUE(RE2::PartialMatch(
      referee, R"((?m)^[0-9]+ # board: play W D4 would be refused: occupied point$)"))
      << referee;
}

// The game's part of a test engine's log= file (its second run: the first
// is the check before the games), each command without its id.
std::vector<std::string> GameCommands(const std::string& log) {
  std::vector<std::string> heard;
  int64_t runs = 0;
  for (std::string line : Lines(log)) {
    line.erase(0, line.find(' ') + 1);
    runs += line == "name";
    if (runs == 2) heard.push_back(line);
  }
  return heard;
}

// Each engine gets its own commands after the set-up, its working
// directory, its environment and its name; the other engine none of them.
TEST_F(MatchTest, EachEngineHasItsOwnSetUpDirectoryEnvironmentAndName) {
  std::filesystem::create_directory(Path("one"));
  const std::string seen = "envanswer:which-env=BOTWIRE_TEST_OWN";
  // The logs' relative paths show each engine's working directory.
  const ProgramRun run = Play(
      {"-black", Engine("One", "moves=D4,resign log=heard.log " + seen), "-white",
       Engine("Two", "moves=E5 log=heard.log " + seen), "-size", "9", "-results", "r.jsonl",
       "-sgf-dir", "sgf", "-engine-dir", "1=one", "-engine-gtp", "1=which-env", "-engine-gtp",
       "1=komi 0.5", "-engine-env", "1=BOTWIRE_TEST_OWN=for one", "-engine-gtp", "2=which-env",
       "-engine-name", "2=Leela Zero", "-log-dir", "logs"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(GameCommands(ReadFile(Path("one/heard.log"))),
            (std::vector<std::string>{"name", "version", "boardsize 9", "clear_board", "komi 7.5",
                                      "which-env", "komi 0.5", "genmove B", "play W E5",
                                      "genmove B", "quit"}));
  EXPECT_EQ(GameCommands(ReadFile(Path("heard.log"))),
            (std::vector<std::string>{"name", "version", "boardsize 9", "clear_board", "komi 7.5",
                                      "which-env", "play B D4", "genmove W", "quit"}));
  std::map<std::string, std::string> logs = Logs(Path("logs"));
  EXPECT_TRUE(RE2::PartialMatch(ReadFile(logs["game-000001-black.log"]),
                                R"((?m)^[0-9]+ < =6 for one$)"));
  EXPECT_TRUE(RE2::PartialMatch(ReadFile(logs["game-000001-white.log"]),
                                R"((?m)^[0-9]+ < =6 $)"));
  // The name stands for the engine's answer in the results and the record.
  const std::vector<game::GameOutcome> games = Outcomes("r.jsonl");
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].black.name, "One");
  EXPECT_EQ(games[0].white.name, "Leela Zero");
  EXPECT_EQ(games[0].result, "W+R");
  const std::string record = ReadFile(Path(games[0].record));
  EXPECT_NE(record.find("PW[Leela Zero 0.17]"), std::string::npos) << record;
  EXPECT_NE(run.out.find("Leela Zero 0.17"), std::string::npos) << run.out;
}

// Time odds: each engine is told its own clock and plays by it, in the
// check and in every game whatever its colour; the record and the results
// say which, and a continuation with other odds is refused.
TEST_F(MatchTest, TimeOddsGiveEachEngineItsOwnClock) {
  const std::vector<std::string> args = {
      "-black", Engine("One", "moves=D4,resign log=" + Path("one.log")),
      "-white", Engine("Two", "moves=E5,resign log=" + Path("two.log")),
      "-size", "9", "-games", "2", "-alternate", "-results", "r.jsonl", "-sgf-dir", "sgf",
      "-time", "10m", "-engine-time", "2=5m+5x30s"};
  const ProgramRun run = Play(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto told = [](const std::string& log) {
    std::vector<std::string> clocks;
    for (const std::string& line : Lines(log)) {
      const std::string command = line.substr(line.find(' ') + 1);  // without its id
      if (command.starts_with("time_settings")) clocks.push_back(command);
    }
    return clocks;
  };
  EXPECT_EQ(told(ReadFile(Path("one.log"))),
            std::vector<std::string>(3, "time_settings 600 0 0"));
  EXPECT_EQ(told(ReadFile(Path("two.log"))),
            std::vector<std::string>(3, "time_settings 300 30 1"));
  const std::vector<std::string> lines = Lines(ReadFile(Path("r.jsonl")));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(RE2::PartialMatch(lines[0], R"re("engine-time":\["2=300s\+5x30s"\])re"))
      << lines[0];
  const std::vector<game::GameOutcome> games = Outcomes("r.jsonl");
  ASSERT_EQ(games.size(), 2u);
  const std::string clocks[] = {"C[clocks: Black 600s, White 300s+5x30s]",
                                "C[clocks: Black 300s+5x30s, White 600s]"};
  for (size_t i = 0; i < games.size(); ++i) {
    const game::GameOutcome& o = games[i];
    const game::EngineSide& two = o.black.engine == 2 ? o.black : o.white;
    const game::EngineSide& one = o.black.engine == 2 ? o.white : o.black;
    EXPECT_EQ(two.engine, 2);
    EXPECT_EQ(one.own_time, "");
    EXPECT_EQ(two.own_time, "300s+5x30s");
    EXPECT_TRUE(RE2::PartialMatch(two.clock, R"(periods 5 of 5)")) << two.clock;
    // SGF has one TM for both: the root's comment tells the two clocks.
    const std::string record = ReadFile(Path(o.record));
    EXPECT_EQ(record.find("TM["), std::string::npos) << record;
    EXPECT_NE(record.find(clocks[i]), std::string::npos) << record;
  }
  EXPECT_NE(games[0].black.engine, games[1].black.engine);

  std::vector<std::string> other = args;
  other.back() = "2=5m";
  const ProgramRun refused = Play(other);
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(refused.err, "botwire-match: r.jsonl holds a match with other settings "
                         "(-engine-time [\"2=300s+5x30s\"] there, [\"2=300s\"] here); give "
                         "another -results file\n");
}

// Engines that never read their input (with the pipe full, so that the
// match's write blocks), or never answer, and one that also ignores SIGTERM:
// a stop still ends the match within the graces, and every engine with it.
TEST_F(MatchTest, AStopEndsTheMatchWhateverTheEnginesDo) {
  struct Case {
    std::string name;
    std::string prelude;  // the engine script's lines before the engine
    std::string args;
  } cases[] = {
      {"full input pipe", "", "fillin={F}"},
      {"full input pipe, TERM ignored", "trap '' TERM\n", "fillin={F}"},
      {"never answers", "", "hang=name:1 log={F}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string d = dir.path();
    // Each engine notes its pid, and tells the test through a FIFO once
    // its input pipe is full, or once it has read its first command.
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
    std::string engine_args = c.args;
    RE2::GlobalReplace(&engine_args, R"(\{F\})", d + "/fifo");
    WriteFile(d + "/engine.sh",
              "#!/bin/sh\n" + c.prelude + "echo $$ >> " + d + "/pids\nexec " + kEngine + " " +
                  engine_args + "\n",
              true);
    const std::vector<std::string> args = {"-black", d + "/engine.sh", "-white",
                                           d + "/engine.sh", "-games", "2", "-threads", "2",
                                           "-results", d + "/r.jsonl"};
    testsupport::supervised::Started started = testsupport::supervised::Start(kMatch, args, d);
    ASSERT_GT(started.pid, 0);
    const int fifo = open((d + "/fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    // A writer of the test's own, so that the FIFO never reads as ended
    // between two engines.
    const int keep = open((d + "/fifo").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(keep, 0);
    // The check before the first game has started both engines: both fill
    // their pipes, or the first holds the match on its first command.
    const bool fill = c.args.starts_with("fillin");
    const bool in_play = AwaitLines(fifo, fill ? "filled" : "name", fill ? 2 : 1);
    kill(started.pid, SIGTERM);
    const ProgramRun run = testsupport::supervised::Finish(started);
    close(fifo);
    close(keep);
    ASSERT_TRUE(in_play);
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_TRUE(run.leftovers.empty());
    for (const std::string& pid : Lines(ReadFile(d + "/pids"))) {
      EXPECT_FALSE(testsupport::supervised::Alive(std::stoi(pid))) << pid;
    }
  }
}

// A results file that is no results file of this program is refused
// before any engine starts, and nothing is written to it.
TEST_F(MatchTest, AResultsFileOfAnotherKindIsRefusedUntouched) {
  WriteFile(Path("game.sgf"), "(;FF[4]GM[1]SZ[19];B[pd];W[dd])");
  WriteFile(Path("binary"), std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("zero").c_str()), 0);
  const std::string no_settings = "its first line is no settings line";
  struct Case {
    std::string file, why;
  };
  for (const Case& c : {Case{"game.sgf", no_settings}, Case{"binary", no_settings},
                        Case{"fifo", "it is a FIFO"}, Case{"/dev/zero", "it is a device"},
                        Case{"zero", "it is a symbolic link"}}) {
    SCOPED_TRACE(c.file);
    const bool regular = c.file == "game.sgf" || c.file == "binary";
    const std::string before = regular ? ReadFile(Path(c.file)) : "";
    const ProgramRun run = Play({"-black", Engine("One", "log=" + Path("log")), "-white",
                                 Engine("Two"), "-results", c.file, "-sgf-dir", "sgf"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "botwire-match: " + c.file + " is not a results file of botwire-match (" +
                           c.why + "); give another -results file\n");
    EXPECT_EQ(run.out, "");
    if (regular) {
      EXPECT_EQ(ReadFile(Path(c.file)), before);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("log")));  // no engine started
  }
}

// Another match's records stay as they are; this match's own records of
// finished games are never written again by another run.
TEST_F(MatchTest, RecordsOfAnEarlierMatchAreNeverOverwritten) {
  auto match = [this](const std::string& size, const std::string& results,
                      const std::string& games) {
    return Play({"-black", Engine("One", "moves=D4,resign"), "-white",
                 Engine("Two", "moves=resign"), "-size", size, "-games", games, "-sgf-dir",
                 "sgf", "-results", results});
  };
  auto contents = [this] {
    std::vector<std::string> texts;
    for (const std::string& record : Records(Path("sgf"))) texts.push_back(ReadFile(record));
    return texts;
  };
  ASSERT_EQ(match("9", "a.jsonl", "2").status, 0);
  const std::vector<std::string> first = contents();
  ASSERT_EQ(first.size(), 2u);

  // A match of other settings in the same directory.
  ASSERT_EQ(match("13", "b.jsonl", "2").status, 0);
  EXPECT_EQ(Records(Path("sgf")).size(), 4u);
  for (const game::GameOutcome& o : Outcomes("b.jsonl")) {
    EXPECT_NE(ReadFile(Path(o.record)).find("SZ[13]"), std::string::npos) << o.record;
  }
  for (const game::GameOutcome& o : Outcomes("a.jsonl")) {
    EXPECT_EQ(ReadFile(Path(o.record)), first[static_cast<size_t>(o.game - 1)]) << o.record;
  }

  // The first match once more, with a results file of its own: its games
  // have records already.
  results::SettingsInfo a;
  ASSERT_TRUE(results::ReadSettingsLine(Lines(ReadFile(Path("a.jsonl")))[0], &a));
  const ProgramRun again = match("9", "c.jsonl", "2");
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err, "botwire-match: -sgf-dir sgf holds " + results::RecordName(a.id, 1) +
                           ", a record of game 1 of this match that this run may not replace; "
                           "give another -sgf-dir\n");
  EXPECT_EQ(again.out, "");
  EXPECT_FALSE(std::filesystem::exists(Path("c.jsonl")));  // refused before it was made

  // Continued with its own results file, the match plays its new game
  // alone.
  ASSERT_EQ(match("9", "a.jsonl", "3").status, 0);
  EXPECT_EQ(Records(Path("sgf")).size(), 5u);
  for (const game::GameOutcome& o : results::LatestGames(Outcomes("a.jsonl"))) {
    EXPECT_EQ(o.record, "sgf/" + results::RecordName(a.id, o.game));
    if (o.game <= 2) {
      EXPECT_EQ(ReadFile(Path(o.record)), first[static_cast<size_t>(o.game - 1)]);
    }
  }
}

// Every output is looked at before anything is written: a match refused
// for one leaves no results file, record directory or log directory.
TEST_F(MatchTest, EveryOutputIsCheckedBeforeAnythingIsWritten) {
  WriteFile(Path("file"), "");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(Path("elsewhere.html").c_str(), Path("link.html").c_str()), 0);
  struct Case {
    std::vector<std::string> flags;
    std::string message;  // after "botwire-match: "
  };
  const Case cases[] = {
      {{"-sgf-dir", "file"}, "-sgf-dir file is not a directory"},
      {{"-sgf-dir", "file/sgf/deeper"}, "-sgf-dir file/sgf/deeper: file is not a directory"},
      {{"-log-dir", "file/logs"}, "-log-dir file/logs: file is not a directory"},
      {{"-report", "missing/r.html"}, "-report missing/r.html: no directory missing"},
      {{"-report", "file/r.html"}, "-report file/r.html: file is not a directory"},
      {{"-report", "fifo"}, "-report fifo is a FIFO"},
      {{"-report", "/dev/null"}, "-report /dev/null is a device"},
      {{"-report", "link.html"}, "-report link.html is a symbolic link"},
      {{"-report", "."}, "-report . is a directory"},
      {{"-results", "missing/r.jsonl"}, "-results missing/r.jsonl: no directory missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"-black", Engine("One", "log=" + Path("log")), "-white",
                                     Engine("Two"), "-results", "r.jsonl", "-sgf-dir", "sgf",
                                     "-log-dir", "logs"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());  // the last -results counts
    const ProgramRun run = Play(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "botwire-match: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
    for (const char* written : {"r.jsonl", "sgf", "logs", "log", "elsewhere.html"}) {
      EXPECT_FALSE(std::filesystem::exists(Path(written))) << written;
    }
  }
}

// A results file whose lines name a game the match does not have, or give
// one game two results, is refused (by the match and by the summary) with
// the line that does; a continued run's line after an interrupted one is
// no second result.
TEST_F(MatchTest, AResultsFileGivesEachGameOfTheMatchOneResult) {
  ASSERT_EQ(Play(TwoEngines("4", "r.jsonl")).status, 0);
  const std::string played = ReadFile(Path("r.jsonl"));
  const std::vector<std::string> lines = Lines(played);
  ASSERT_EQ(lines.size(), 5u);
  std::string far = lines[1], other = lines[2];
  ASSERT_TRUE(RE2::Replace(&far, R"("game":1,)", R"("game":999,)"));
  ASSERT_TRUE(RE2::Replace(&other, R"("result":"[BW]\+R","winner":"[BW]")",
                           R"("result":"0","winner":"")"));
  struct Case {
    std::string content, message;  // message after "botwire-match: r.jsonl:"
  };
  for (const Case& c :
       {Case{played + far + "\n", "6: game 999 is no game of this match"},
        Case{played + other + "\n", "6: game 2 differs from line 3"}}) {
    SCOPED_TRACE(c.message);
    WriteFile(Path("r.jsonl"), c.content);
    const ProgramRun run = Play(TwoEngines("4", "r.jsonl"));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "botwire-match: r.jsonl:" + c.message + "; give another -results file\n");
    EXPECT_EQ(ReadFile(Path("r.jsonl")), c.content);
    const ProgramRun summary = Play({"-summary", "r.jsonl"});
    EXPECT_EQ(summary.status, 2);
    EXPECT_EQ(summary.err, "botwire-match: r.jsonl:" + c.message + "\n");
  }
  // The same line twice is one game.
  WriteFile(Path("r.jsonl"), played + lines[2] + "\n");
  const ProgramRun twice = Play({"-summary", "r.jsonl"});
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_TRUE(twice.out.starts_with("4 games: ")) << twice.out;
}

// A report that cannot be written (here in a directory where no file can
// be made) is told when it first fails and at the end; the games are
// played and kept, and the match fails.
TEST_F(MatchTest, AReportThatCannotBeWrittenFailsTheMatch) {
  const std::string report = "/proc/self/botwire-report.html";
  std::vector<std::string> args = TwoEngines("2", "r.jsonl");
  args.insert(args.end(), {"-report", report});
  const ProgramRun run = Play(args);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(Outcomes("r.jsonl").size(), 2u);
  EXPECT_NE(run.out.find("2 games: "), std::string::npos) << run.out;
  std::vector<std::string> told;
  for (const std::string& line : Lines(run.err)) {
    if (line.starts_with("botwire-match: ")) told.push_back(line);
  }
  ASSERT_EQ(told.size(), 2u) << run.err;
  EXPECT_TRUE(RE2::FullMatch(told[0], "botwire-match: report: write " + RE2::QuoteMeta(report) +
                                          ": [a-z ]+"))
      << told[0];
  EXPECT_EQ(told[1], told[0]);
  EXPECT_TRUE(run.err.starts_with("game 1: ")) << run.err;  // told after the first game
  EXPECT_TRUE(run.err.ends_with(told[1] + "\n")) << run.err;
}

TEST_F(MatchTest, ASecondMatchOnTheSameResultsFileIsRefused) {
  const std::string d = dir_.path();
  ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
  // The first match's Black tells the test through the FIFO that its
  // genmove has come, and never answers it; the second match's Black (the
  // same command line) would resign at once.
  WriteFile(d + "/extra", "hang=genmove:1 log=" + d + "/fifo");
  WriteFile(d + "/engine.sh", "#!/bin/sh\nexec " + kEngine + " \"$@\" $(cat " + d + "/extra)\n",
            true);
  const std::vector<std::string> args = {"-black", d + "/engine.sh nameis=One", "-white",
                                         Engine("Two"), "-games", "2", "-results", "r.jsonl",
                                         "-sgf-dir", "sgf"};
  testsupport::supervised::Started first = testsupport::supervised::Start(kMatch, args, d);
  ASSERT_GT(first.pid, 0);
  const int fifo = open((d + "/fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const bool in_play = AwaitLines(fifo, "genmove", 1);
  WriteFile(d + "/extra", "moves=resign");

  // Not Play: its end would end the first match too.
  const testsupport::ProgramOutput second =
      testsupport::Collect(testsupport::supervised::Start(kMatch, args, d));
  kill(first.pid, SIGTERM);
  const ProgramRun run = testsupport::supervised::Finish(first);
  close(fifo);
  ASSERT_TRUE(in_play);
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err, "botwire-match: r.jsonl is in use by another match; give another "
                        "-results file, or wait for that match to end\n");
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(run.status, 143) << run.err;
  EXPECT_TRUE(run.leftovers.empty());
  // The file holds the first match alone: its settings and its one game.
  const std::vector<game::GameOutcome> games = Outcomes("r.jsonl");
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].reason, game::Reason::kInterrupted);
  EXPECT_EQ(Lines(ReadFile(Path("r.jsonl"))).size(), 2u);
}

TEST_F(MatchTest, SummaryCountsEachGameOnceAndKeepsMatchesApart) {
  ASSERT_EQ(Play(TwoEngines("3", "x.jsonl")).status, 0);
  const std::string x = ReadFile(Path("x.jsonl"));
  WriteFile(Path("copy.jsonl"), x);
  const ProgramRun one = Play({"-summary", "x.jsonl"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(one.out.starts_with("3 games: ")) << one.out;

  // The same file twice, or a copy: each game once.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-summary", "x.jsonl", "x.jsonl"},
        std::vector<std::string>{"-summary", "x.jsonl", "copy.jsonl"}}) {
    const ProgramRun twice = Play(args);
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(twice.out, one.out);
  }

  // A copy whose account of game 2 differs.
  std::string changed = x;
  ASSERT_TRUE(RE2::Replace(&changed, R"re(("game":2,"result":")W\+R)re", R"(\1B+R)"));
  WriteFile(Path("changed.jsonl"), changed);
  results::SettingsInfo settings;
  ASSERT_TRUE(results::ReadSettingsLine(Lines(x)[0], &settings));
  const ProgramRun clash = Play({"-summary", "x.jsonl", "changed.jsonl"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_EQ(clash.err, "botwire-match: game 2 of match " + settings.id +
                           " differs between x.jsonl and changed.jsonl\n");
  EXPECT_EQ(clash.out, "");

  // A match of other settings: a table of its own, under its settings.
  std::vector<std::string> other = TwoEngines("2", "y.jsonl");
  other.insert(other.end(), {"-size", "9"});
  ASSERT_EQ(Play(other).status, 0);
  results::SettingsInfo y;
  ASSERT_TRUE(results::ReadSettingsLine(Lines(ReadFile(Path("y.jsonl")))[0], &y));
  const ProgramRun mixed = Play({"-summary", "x.jsonl", "y.jsonl", "copy.jsonl"});
  EXPECT_EQ(mixed.status, 0) << mixed.err;
  const std::string black = Engine("One", "moves=D4,resign"), white = Engine("Two", "moves=resign");
  auto Header = [&](const std::string& id, int games, int size) {
    return "match " + id + ": -alternate true -black \"" + black +
           "\" -command-time \"30000ms\" -free-handicap 0 -games " + std::to_string(games) +
           " -handicap 0 -komi 7.5 -max-moves 1000 -rules \"chinese\" -scorer \"engines\" -size " +
           std::to_string(size) + " -start-time \"60000ms\" -white \"" + white + "\"\n";
  };
  EXPECT_EQ(Mask(mixed.out),
            Mask(Header(settings.id, 3, 19) + one.out + "\n" + Header(y.id, 2, 9) +
                 Play({"-summary", "y.jsonl"}).out));
}

// Blocks until `path` is opened by someone, or the patience runs out.
bool AwaitOpen(int inotify_fd) {
  pollfd pfd = {inotify_fd, POLLIN, 0};
  if (poll(&pfd, 1, 30000) <= 0) return false;  // a hang guard, never a pause
  char buf[4096];
  return read(inotify_fd, buf, sizeof buf) > 0;
}

TEST_F(MatchTest, AStopWhileALargeResultsFileIsReadEndsTheMatchAtOnce) {
  // A hundred thousand finished games and a torn line: reading them takes
  // far longer than a stop needs.
  constexpr int64_t kGames = 100000;
  std::vector<std::string> args = TwoEngines(std::to_string(kGames), "r.jsonl");
  {
    ASSERT_EQ(Play(TwoEngines("1", "r.jsonl")).status, 0);
    std::string text = ReadFile(Path("r.jsonl"));
    std::string settings = Lines(text)[0];
    ASSERT_TRUE(RE2::Replace(&settings, R"("games":1)", "\"games\":" + std::to_string(kGames)));
    game::GameOutcome game = Outcomes("r.jsonl")[0];
    text = settings + "\n";
    for (int64_t i = 1; i <= kGames; ++i) {
      game.game = i;
      text += results::FormatGameLine(game);
    }
    WriteFile(Path("r.jsonl"), text + R"({"game":1,"res)");
  }
  const std::string before = ReadFile(Path("r.jsonl"));
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, Path("r.jsonl").c_str(), IN_OPEN), 0);
  testsupport::supervised::Started started =
      testsupport::supervised::Start(kMatch, args, dir_.path());
  ASSERT_GT(started.pid, 0);
  const bool opened = AwaitOpen(watch);
  kill(started.pid, SIGTERM);
  const ProgramRun run = testsupport::supervised::Finish(started);
  close(watch);
  ASSERT_TRUE(opened);
  EXPECT_EQ(run.status, 143) << run.err;
  EXPECT_EQ(run.out, "");  // a match that never started prints no table
  EXPECT_EQ(ReadFile(Path("r.jsonl")), before);  // not even the torn line was cut
}

// The match program run by "sh -c": `shell` before it (a ulimit, an
// environment), then the program with `args`, in the test's directory.
ProgramRun PlayUnder(const std::string& dir, const std::string& shell,
                     const std::vector<std::string>& args) {
  std::vector<std::string> sh = {"-c", shell + "; exec \"$0\" \"$@\"", kMatch};
  sh.insert(sh.end(), args.begin(), args.end());
  ProgramRun run = testsupport::supervised::Run("/bin/sh", sh, dir);
  EXPECT_TRUE(run.leftovers.empty()) << run.leftovers.size() << " processes left";
  return run;
}

// Games at once that would run out of descriptors are refused before any
// engine starts; a soft limit below the hard one is raised first.
TEST_F(MatchTest, GamesAtOnceMustFitTheOpenFileLimit) {
  struct Case {
    const char* what;
    std::string ulimit;  // the shell's ulimit command
    std::vector<std::string> flags;
    std::string message;  // "" when the match plays
  };
  const Case cases[] = {
      {"two engines a game", "ulimit -n 64", {"-threads", "8"},
       "-threads 8 needs 192 open files; the limit is 64"},
      {"a referee and logs: seven files for each of three engines", "ulimit -n 179",
       {"-threads", "4", "-referee", Engine("R"), "-log-dir", "logs"},
       "-threads 4 needs 180 open files; the limit is 179"},
      {"exactly enough", "ulimit -n 180",
       {"-threads", "4", "-referee", Engine("R"), "-log-dir", "logs"}, ""},
      {"a low soft limit under a high hard one", "ulimit -S -n 64",
       {"-threads", "8"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> args = {"-black", Engine("One", "moves=D4,resign log=" +
                                                                 dir.path() + "/one"),
                                     "-white", Engine("Two"), "-games", "8", "-results",
                                     dir.path() + "/r.jsonl"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProgramRun run = PlayUnder(dir.path(), c.ulimit, args);
    EXPECT_EQ(run.err.find("ulimit"), std::string::npos) << run.err;
    if (c.message.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(Lines(ReadFile(dir.path() + "/r.jsonl")).size(), 9u);
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "botwire-match: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
    // Refused before anything: no results file, no engine started.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/r.jsonl"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/one"));
  }
}

// BOTWIRE_MATCH_MOVE_TIMES: one line per genmove, its engine's pid and the
// time its clock was charged with, the same times the results lines hold.
TEST_F(MatchTest, MoveTimesGoToTheFileTheEnvironmentNames) {
  const std::string times = Path("times");
  // Black resigns at its third move: 3 and 2 genmoves a game, each at
  // least the 20 ms each engine thinks.
  const ProgramRun run = PlayUnder(
      dir_.path(), "BOTWIRE_MATCH_MOVE_TIMES=" + times + "; export BOTWIRE_MATCH_MOVE_TIMES",
      {"-black", Engine("One", "moves=D4,C3,resign pause=20"), "-white",
       Engine("Two", "moves=Q16,R3 pause=20"), "-games", "4", "-threads", "2", "-results",
       "r.jsonl"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<int64_t, std::vector<int64_t>> by_pid;
  for (const std::string& line : Lines(ReadFile(times))) {
    int64_t pid = 0, nanos = 0;
    ASSERT_TRUE(RE2::FullMatch(line, R"((\d+) (\d+))", &pid, &nanos)) << line;
    EXPECT_GE(nanos, 20'000'000) << line;
    by_pid[pid].push_back(nanos);
  }
  // One engine per side and game, each with its own pid; the mean of its
  // lines is its side's mean move time (kept to the millisecond).
  std::multiset<std::pair<int64_t, int64_t>> from_file, from_results;
  for (const auto& [pid, moves] : by_pid) {
    int64_t sum = 0;
    for (int64_t m : moves) sum += m;
    const int64_t mean = sum / static_cast<int64_t>(moves.size());
    from_file.insert({static_cast<int64_t>(moves.size()), (mean + 500'000) / 1'000'000});
  }
  for (const game::GameOutcome& o : Outcomes("r.jsonl")) {
    for (const game::EngineSide* side : {&o.black, &o.white}) {
      from_results.insert(
          {side->genmoves, std::llround(side->move_seconds_mean * 1000)});
    }
  }
  EXPECT_EQ(from_file.size(), 8u);
  EXPECT_EQ(from_file, from_results);
}

}  // namespace
}  // namespace botwire::match
