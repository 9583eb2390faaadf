// The match program's clocks end to end: bin/botwire-match against test
// engines that take a chosen time over chosen moves (overrun=), so that
// losses on time never hang on the machine's speed. Each engine logs what
// it hears, so the exact time commands are compared; the records are read
// back with ParseSgf; the CPU time of an engine whose search runs in
// children it reaps is in the results line.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "botwire/match/results/results.h"
#include "testsupport/supervised_run.h"
#include "gtest/gtest.h"
#include "stonerec/kifu.h"
#include "stonerec/sgfparser.h"

namespace botwire::match {
namespace {

using testsupport::supervised::Lines;
using testsupport::supervised::ProgramRun;
using testsupport::supervised::ReadFile;
using testsupport::supervised::TempDir;

const std::string kMatch = MATCH_PATH;
const std::string kEngine = TESTENGINE_PATH;
const std::string kDemo = DEMO_ENGINE_PATH;

// The time commands in an engine's log, without their ids.
std::vector<std::string> TimeCommands(const std::string& log) {
  std::vector<std::string> heard;
  for (std::string line : Lines(log)) {
    const size_t blank = line.find(' ');
    if (blank != std::string::npos && line.find_first_not_of("0123456789") == blank) {
      line.erase(0, blank + 1);
    }
    if (line.starts_with("time_") || line.starts_with("kgs-time_")) heard.push_back(line);
  }
  return heard;
}

struct Played {
  ProgramRun run;
  game::GameOutcome game;
  stonerec::Kifu record;
  std::vector<std::string> black_heard, white_heard;  // in the game itself
};

// One game of a test engine as Black and one as White, each with `args`
// and a log of what it hears; the log of the check before the game is
// left out.
Played PlayOne(const TempDir& dir, const std::string& black, const std::string& white,
               const std::vector<std::string>& flags) {
  const std::string black_log = dir.path() + "/black.log", white_log = dir.path() + "/white.log";
  std::vector<std::string> args = {
      "-black", kEngine + " nameis=Black analysis=none log=" + black_log + " " + black,
      "-white", kEngine + " nameis=White analysis=none log=" + white_log + " " + white,
      "-size",  "9",
      "-results", dir.path() + "/r.jsonl", "-sgf-dir", dir.path()};
  args.insert(args.end(), flags.begin(), flags.end());
  Played played;
  played.run = testsupport::supervised::Run(kMatch, args, dir.path());
  EXPECT_TRUE(played.run.leftovers.empty());
  // Each engine ran twice, in the check and in the game: the game's part
  // of the log begins at its second "name".
  for (auto [log, heard] : {std::pair{&black_log, &played.black_heard}, {&white_log, &played.white_heard}}) {
    const std::string text = ReadFile(*log);
    size_t second = text.find(" name\n");
    second = second == std::string::npos ? second : text.find(" name\n", second + 1);
    *heard = TimeCommands(second == std::string::npos ? "" : text.substr(second));
  }
  const std::vector<std::string> lines = Lines(ReadFile(dir.path() + "/r.jsonl"));
  if (lines.size() == 2) {
    EXPECT_TRUE(results::ParseGameLine(lines[1], &played.game)) << lines[1];
    played.record = stonerec::ParseSgf(ReadFile(played.game.record));
  }
  return played;
}

// The main line's nodes after the root.
std::vector<const stonerec::Node*> Moves(const stonerec::Kifu& kifu) {
  std::vector<const stonerec::Node*> moves;
  if (kifu.Root == nullptr) return moves;
  for (const stonerec::Node* n = kifu.Root->GetChild(); n != nullptr; n = n->GetChild()) {
    moves.push_back(n);
  }
  return moves;
}

std::string Property(const stonerec::Node* node, const std::string& id) {
  const auto it = node->Info.find(id);
  return it == node->Info.end() || it->second.empty() ? "-" : it->second[0];
}

struct Case {
  const char* what;
  std::string black, white;  // test engine arguments
  std::vector<std::string> flags;
  std::string result, detail, black_clock;
  std::vector<std::string> black_heard, white_heard;
  std::string tm, ot;
  // Per move of the record: the mover's BL/WL and OB/OW ("-": none;
  // "~": a number of seconds, whatever the machine's speed made it; "~N":
  // more than N - 1 seconds, at most N).
  std::vector<std::pair<std::string, std::string>> left;
  std::string notice = "";  // what the match says of the engines on standard error
};

TEST(ClockMatchTest, Clocks) {
  const Case cases[] = {
      {"byo-yomi: a period lost, then the last one",
       "moves=D4,C3 overrun=1:1500 overrun=2:1500", "moves=E5", {"-time", "0+2x1s"},
       "W+T", "genmove B: ran out of time (main 0s, periods 0 of 2)", "main 0s, periods 0 of 2",
       {"time_settings 0 1 1", "time_left B 1 1", "time_left B 1 1"},
       {"time_settings 0 1 1", "time_left W 1 1"},
       "0", "2x1 byo-yomi",
       {{"1", "1"}, {"1", "2"}}},
      {"byo-yomi told in KGS's form to an engine that lists it",
       "moves=D4,C3 overrun=1:1500 overrun=2:1500 "
       "answer:list_commands=genmove%0A%20kgs-time_settings%20%0Aplay",
       "moves=E5", {"-time", "0+2x1s"},
       "W+T", "genmove B: ran out of time (main 0s, periods 0 of 2)", "main 0s, periods 0 of 2",
       {"kgs-time_settings byoyomi 0 1 2", "time_left B 1 2", "time_left B 1 1"},
       {"time_settings 0 1 1", "time_left W 1 1"},
       "0", "2x1 byo-yomi",
       {{"1", "1"}, {"1", "2"}}},
      {"Canadian: stones counted, the block renewed, then run out",
       "moves=D4,C3,B2 overrun=3:1500", "moves=E5,F6", {"-time", "0+2/1s"},
       "W+T", "genmove B: ran out of time (main 0s, block 1 stones in 0s)",
       "main 0s, block 1 stones in 0s",
       {"time_settings 0 1 2", "time_left B 1 2", "time_left B 0 1", "time_left B 1 2"},
       {"time_settings 0 1 2", "time_left W 1 2", "time_left W 0 1"},
       "0", "2/1 Canadian",
       {{"~", "1"}, {"~", "1"}, {"1", "2"}, {"1", "2"}}},
      {"absolute time running out", "moves=D4,C3 overrun=2:2500", "moves=E5",
       {"-time", "2s"},
       "W+T", "genmove B: ran out of time (main 0s)", "main 0s",
       {"time_settings 2 0 0", "time_left B 2 0", "time_left B 1 0"},
       {"time_settings 2 0 0", "time_left W 2 0"},
       "2", "",
       {{"~", "-"}, {"~", "-"}}},
      {"within the margin the clock may stand below zero", "moves=D4,resign overrun=1:1300",
       "moves=E5", {"-time", "1s", "-time-margin", "900ms"},
       "W+R", "", "main 0s",
       {"time_settings 1 0 0", "time_left B 1 0", "time_left B 0 0"},
       {"time_settings 1 0 0", "time_left W 1 0"},
       "1", "",
       {{"0", "-"}, {"~", "-"}}},
      {"the same move without the margin loses", "moves=D4,resign overrun=1:1300",
       "moves=E5", {"-time", "1s"},
       "W+T", "genmove B: ran out of time (main 0s)", "main 0s",
       {"time_settings 1 0 0", "time_left B 1 0"},
       {"time_settings 1 0 0"},
       "1", "", {}},
      {"Fischer: time_settings of the main time, time_left topped up after each move",
       "moves=D4,C3,resign", "moves=E5,F6", {"-time", "2s+5s"},
       "W+R", "", "",
       {"time_settings 2 0 0", "time_left B 2 0", "time_left B 6 0", "time_left B 11 0"},
       {"time_settings 2 0 0", "time_left W 2 0", "time_left W 6 0"},
       "2", "5s fischer",
       {{"~7", "-"}, {"~7", "-"}, {"~12", "-"}, {"~12", "-"}}},
      {"Fischer: a move that outlasts the clock loses, the increments counted",
       // 1.5 s fits only with the first move's increment; 2.5 s does not.
       "moves=D4,C3,B2 overrun=2:1500 overrun=3:2500", "moves=E5,F6", {"-time", "1s+1s"},
       "W+T", "genmove B: ran out of time (main 0s)", "main 0s",
       {"time_settings 1 0 0", "time_left B 1 0", "time_left B 1 0", "time_left B 1 0"},
       {"time_settings 1 0 0", "time_left W 1 0", "time_left W 1 0"},
       "1", "1s fischer",
       {{"~2", "-"}, {"~2", "-"}, {"~2", "-"}, {"~3", "-"}}},
      {"an engine that does not list time_settings is told nothing, its clock kept",
       "moves=D4,C3 overrun=2:1500 answer:list_commands=name%0Aplay%0Agenmove%0Atime_left",
       "moves=E5", {"-time", "1s"},
       "W+T", "genmove B: ran out of time (main 0s)", "main 0s",
       {},
       {"time_settings 1 0 0", "time_left W 1 0"},
       "1", "",
       {{"~1", "-"}, {"~1", "-"}},
       "botwire-match: engine 1 (Black) does not list time_settings: the match keeps its clock, "
       "it will not hear its time\n"},
      {"a refused time_left is no fault and is not sent again",
       "moves=D4,C3,resign fail=time_left", "moves=E5,F6", {"-time", "10m"},
       "W+R", "", "",
       {"time_settings 600 0 0", "time_left B 600 0"},
       {"time_settings 600 0 0", "time_left W 600 0", "time_left W 599 0"},
       "600", "",
       {{"~", "-"}, {"~", "-"}, {"~", "-"}, {"~", "-"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Played played = PlayOne(dir, c.black, c.white, c.flags);
    ASSERT_EQ(played.run.status, 0) << played.run.err;
    EXPECT_EQ(played.game.result, c.result);
    EXPECT_EQ(played.game.detail, c.detail);
    EXPECT_EQ(played.black_heard, c.black_heard);
    EXPECT_EQ(played.white_heard, c.white_heard);
    EXPECT_TRUE(played.game.black.timed);
    // The notice comes once, from the check before the first game.
    const size_t noticed = played.run.err.find("does not list time_settings");
    if (c.notice.empty()) {
      EXPECT_EQ(noticed, std::string::npos) << played.run.err;
    } else {
      EXPECT_NE(played.run.err.find(c.notice), std::string::npos) << played.run.err;
      EXPECT_EQ(played.run.err.find("does not list", noticed + 1), std::string::npos);
    }
    if (!c.black_clock.empty()) {
      EXPECT_EQ(played.game.black.clock, c.black_clock);
    }

    ASSERT_NE(played.record.Root, nullptr);
    EXPECT_EQ(Property(played.record.Root.get(), "TM"), c.tm);
    EXPECT_EQ(Property(played.record.Root.get(), "OT"), c.ot.empty() ? "-" : c.ot);
    const std::vector<const stonerec::Node*> moves = Moves(played.record);
    ASSERT_EQ(moves.size(), c.left.size());
    for (size_t i = 0; i < moves.size(); ++i) {
      const bool black = moves[i]->C == 1;
      const std::string left = Property(moves[i], black ? "BL" : "WL");
      if (c.left[i].first.starts_with("~")) {
        char* end = nullptr;
        const double seconds = std::strtod(left.c_str(), &end);
        EXPECT_TRUE(*end == '\0' && seconds >= 0) << "move " << i + 1 << ": " << left;
        if (c.left[i].first.size() > 1) {
          const double low = std::stod(c.left[i].first.substr(1));
          EXPECT_TRUE(seconds > low - 1 && seconds <= low) << "move " << i + 1 << ": " << left;
        }
      } else {
        EXPECT_EQ(left, c.left[i].first) << "move " << i + 1;
      }
      EXPECT_EQ(Property(moves[i], black ? "OB" : "OW"), c.left[i].second) << "move " << i + 1;
    }
  }
}

// The shipped engine hears its clock and spends it: two demo engines on
// clocks shorter than their playouts would take (a whole game of 3000 a
// move in 1 s; a million a move in periods of 1 s) keep within them.
TEST(ClockMatchTest, DemoEnginesKeepWithinAShortClock) {
  struct Case {
    const char* clock;
    std::string engine;     // arguments
    const char* max_moves;  // "0": the game played out
  };
  const Case cases[] = {
      {"1s", "", "0"},
      {"0+1x1s", " --playouts=1000000", "6"},
      {"1s+1s", " --playouts=1000000", "6"},
      {"0+3/2s", " --playouts=1000000", "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    TempDir dir;
    const std::vector<std::string> args = {
        "-black", kDemo + " --seed=1" + c.engine, "-white", kDemo + " --seed=2" + c.engine,
        "-size", "9", "-time", c.clock, "-max-moves", c.max_moves,
        "-results", dir.path() + "/r.jsonl", "-sgf-dir", dir.path()};
    const ProgramRun run = testsupport::supervised::Run(kMatch, args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.leftovers.empty());
    EXPECT_EQ(run.err.find("does not list"), std::string::npos) << run.err;
    const std::vector<std::string> lines = Lines(ReadFile(dir.path() + "/r.jsonl"));
    ASSERT_EQ(lines.size(), 2u);
    game::GameOutcome game;
    ASSERT_TRUE(results::ParseGameLine(lines[1], &game)) << lines[1];
    EXPECT_FALSE(game.result.ends_with("+T")) << game.result << " " << game.detail;
    EXPECT_FALSE(game.result.ends_with("+F")) << game.result << " " << game.detail;
    EXPECT_GE(game.black.genmoves, 3);
    const stonerec::Kifu record = stonerec::ParseSgf(ReadFile(game.record));
    const std::vector<const stonerec::Node*> moves = Moves(record);
    ASSERT_FALSE(moves.empty());
    EXPECT_NE(Property(moves.back(), moves.back()->C == 1 ? "BL" : "WL"), "-");
  }
}

// In a tournament the notice names the engine by its number and NAME, once
// however often the check meets it (an odd one out is checked with the
// first engine again), and the games keep its clock untold.
TEST(ClockMatchTest, TournamentEngineThatDoesNotHearItsClock) {
  TempDir dir;
  const std::string untold = kEngine + " moves=resign log=" + dir.path() +
                             "/a.log answer:list_commands=genmove%0Aplay";
  const std::vector<std::string> args = {
      "-engine", "A=" + untold, "-engine", "B=" + kEngine + " moves=resign",
      "-engine", "C=" + kEngine + " moves=resign", "-size", "9", "-time", "10m",
      "-results", dir.path() + "/r.jsonl"};
  const ProgramRun run = testsupport::supervised::Run(kMatch, args, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string notice =
      "botwire-match: engine 1 (A) does not list time_settings: the match keeps its clock, it "
      "will not hear its time\n";
  const size_t at = run.err.find(notice);
  EXPECT_NE(at, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("does not list", at + notice.size()), std::string::npos) << run.err;
  EXPECT_EQ(TimeCommands(ReadFile(dir.path() + "/a.log")), std::vector<std::string>{});
  const std::vector<std::string> lines = Lines(ReadFile(dir.path() + "/r.jsonl"));
  ASSERT_GE(lines.size(), 3u);
  for (size_t i = 1; i < lines.size(); ++i) {
    game::GameOutcome game;
    ASSERT_TRUE(results::ParseGameLine(lines[i], &game)) << lines[i];
    EXPECT_TRUE(game.black.timed && game.white.timed) << lines[i];
  }
}

TEST(ClockMatchTest, TimeSettingsRefusedStopTheMatchBeforeTheFirstGame) {
  TempDir dir;
  const Played played = PlayOne(dir, "fail=time_settings", "", {"-time", "10m+25/5m"});
  EXPECT_EQ(played.run.status, 1);
  EXPECT_NE(played.run.err.find("refused \"time_settings 600 300 25\": \"failed time_settings\""),
            std::string::npos)
      << played.run.err;
  EXPECT_LE(Lines(ReadFile(dir.path() + "/r.jsonl")).size(), 1u);  // no game line
}

TEST(ClockMatchTest, CpuOfChildrenTheEngineReaps) {
  TempDir dir;
  // Two children of 300 ms of CPU each, in Black's one genmove.
  const Played played = PlayOne(dir, "moves=D4,resign busy=300:2", "moves=E5", {});
  ASSERT_EQ(played.run.status, 0) << played.run.err;
  EXPECT_EQ(played.game.result, "W+R");
  const game::EngineSide& black = played.game.black;
  EXPECT_GE(black.move_cpu_seconds, 0.55);
  EXPECT_GE(black.cpu_seconds, black.move_cpu_seconds);
  EXPECT_LT(played.game.white.move_cpu_seconds, 0.2);
  EXPECT_FALSE(black.timed);
}

// An engine behind a script that does not exec it: the script waits for
// the engine, so the engine's time reaches the script's own counters only
// at its end; the moves' CPU comes from the engine as it runs.
TEST(ClockMatchTest, CpuOfAnEngineBehindAScriptThatDoesNotExecIt) {
  TempDir dir;
  const std::string script = dir.path() + "/wrap.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n\"$@\"\nstatus=$?\nexit $status\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  const std::vector<std::string> args = {
      "-black", script + " " + kEngine + " nameis=Black analysis=none moves=D4,resign busy=300:2",
      "-white", kEngine + " nameis=White analysis=none moves=E5",
      "-size", "9", "-results", dir.path() + "/r.jsonl"};
  const testsupport::supervised::ProgramRun run =
      testsupport::supervised::Run(kMatch, args, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.leftovers.empty());
  const std::vector<std::string> lines = Lines(ReadFile(dir.path() + "/r.jsonl"));
  ASSERT_EQ(lines.size(), 2u);
  game::GameOutcome game;
  ASSERT_TRUE(results::ParseGameLine(lines[1], &game)) << lines[1];
  EXPECT_EQ(game.result, "W+R");
  EXPECT_GE(game.black.move_cpu_seconds, 0.55);
}

TEST(ClockMatchTest, CpuOfWhatTheEngineLeavesRunningCountsToIt) {
  TempDir dir;
  // A daemon that used 300 ms of CPU and sleeps on, lost to its parent: it
  // is ended with Black's engine, and its CPU time counted to it.
  const Played played =
      PlayOne(dir, "moves=D4,resign spawn=daemon:60:spin", "moves=E5", {});
  ASSERT_EQ(played.run.status, 0) << played.run.err;
  EXPECT_GE(played.game.black.cpu_seconds, 0.29);
  EXPECT_LT(played.game.black.move_cpu_seconds, 0.2);  // not in its moves
  EXPECT_LT(played.game.white.cpu_seconds, 0.2);
}

}  // namespace
}  // namespace botwire::match
