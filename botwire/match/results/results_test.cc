#include "botwire/match/results/results.h"

#include <string>
#include <vector>

#include "botwire/match/options.h"
#include "gtest/gtest.h"
#include "re2/re2.h"
#include "textutil/time_text.h"

namespace botwire::match::results {
namespace {

game::GameOutcome SampleGame() {
  game::GameOutcome o;
  o.game = 3;
  o.black = {2, "eng b", "Beta", "2.0", 10, 0.0125, 0.5, ""};
  o.white = {1, "eng a", "Alpha", "1.0", 9, 1.0 / 3, 1.0004, ""};
  o.black.cpu_seconds = 0.25;
  o.black.move_cpu_seconds = 0.2;
  o.black.timed = true;
  o.black.time_used = 0.125;
  o.black.time_left = 30;
  o.black.clock = "main 0s, periods 4 of 5";
  o.referee_command = "ref";
  o.referee_name = "Ref";
  o.referee_version = "9";
  o.result = "W+3.5";
  o.winner = -1;
  o.reason = game::Reason::kScore;
  o.detail = "say \"hi\"\n";
  o.moves = 19;
  o.moves_hash = 0x00c0ffee12345678;
  o.started = "2024-05-01T12:00:00Z";
  o.seconds = 12.3456;
  o.record = "sgf/game-3.sgf";
  return o;
}

MatchOptions SampleOptions() {
  MatchOptions o;
  o.black = "eng a";
  o.white = "eng b";
  o.games = 4;
  o.timing.move_time = std::chrono::milliseconds(1500);
  return o;
}

TEST(ResultsTest, GameLineIsOneLineOfJsonInAFixedOrder) {
  EXPECT_EQ(
      FormatGameLine(SampleGame()),
      R"({"game":3,"result":"W+3.5","winner":"W","reason":"score","detail":"say \"hi\"\n",)"
      R"("moves":19,"moves-hash":"00c0ffee12345678","black":{"engine":2,"command":"eng b","name":"Beta","version":"2.0",)"
      R"("genmoves":10,"move-time-mean":0.013,"move-time-max":0.5,"cpu":0.25,"move-cpu":0.2,)"
      R"("time-used":0.125,"time-left":30.0,"clock":"main 0s, periods 4 of 5"},)"
      R"("white":{"engine":1,)"
      R"("command":"eng a","name":"Alpha","version":"1.0","genmoves":9,"move-time-mean":0.333,)"
      R"("move-time-max":1.0,"cpu":0.0,"move-cpu":0.0},"referee":{"command":"ref","name":"Ref","version":"9"},)"
      R"("started":"2024-05-01T12:00:00Z","duration":12.346,"record":"sgf/game-3.sgf"})"
      "\n");
}

// A tournament's game names its pairing and its engines' NAMEs; a game
// that completed a sample of the test carries the test after it.
TEST(ResultsTest, TournamentAndTestFieldsReadBack) {
  game::GameOutcome want = SampleGame();
  want.pairing = 3;
  want.black.alias = "new";
  want.white.alias = "base";
  want.sprt_state = "H1";
  want.sprt_llr = 2.5;
  const std::string line = FormatGameLine(want);
  EXPECT_NE(line.find(R"({"game":3,"pairing":3,"result")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("black":{"engine":2,"alias":"new","command")"), std::string::npos);
  EXPECT_NE(line.find(R"("sprt":{"llr":2.5,"state":"H1"}})"), std::string::npos) << line;
  game::GameOutcome got;
  ASSERT_TRUE(ParseGameLine(std::string_view(line).substr(0, line.size() - 1), &got));
  EXPECT_EQ(got.pairing, 3);
  EXPECT_EQ(got.black.alias, "new");
  EXPECT_EQ(got.white.alias, "base");
  EXPECT_EQ(game::EngineName(got.black), "new");  // the NAME is how tables call it
  EXPECT_EQ(got.sprt_state, "H1");
  EXPECT_EQ(got.sprt_llr, 2.5);
}

TEST(ResultsTest, GameLineReadsBack) {
  game::GameOutcome want = SampleGame();
  const std::string line = FormatGameLine(want);
  game::GameOutcome got;
  ASSERT_TRUE(ParseGameLine(std::string_view(line).substr(0, line.size() - 1), &got));
  // Times come back at the millisecond.
  want.seconds = 12.346;
  want.black.move_seconds_mean = 0.013;
  want.white.move_seconds_mean = 0.333;
  want.white.move_seconds_max = 1.0;
  EXPECT_EQ(FormatGameLine(got), FormatGameLine(want));
  EXPECT_EQ(got.winner, -1);
  EXPECT_EQ(got.reason, game::Reason::kScore);
  EXPECT_EQ(got.referee_version, "9");
  EXPECT_TRUE(got.black.timed);
  EXPECT_FALSE(got.white.timed);
  EXPECT_EQ(got.black.clock, "main 0s, periods 4 of 5");
  EXPECT_EQ(got.moves_hash, 0x00c0ffee12345678u);
  // A hash that is not 16 hex digits is none.
  ASSERT_TRUE(ParseGameLine(
      R"({"game":1,"result":"B+R","reason":"resignation","moves-hash":"00C0FFEE12345678"})",
      &got));
  EXPECT_EQ(got.moves_hash, 0u);
}

TEST(ResultsTest, TimesAreUtc) {
  EXPECT_EQ(textutil::UtcTimestamp(std::chrono::system_clock::from_time_t(1714564800)),
            "2024-05-01T12:00:00Z");
}

TEST(ResultsTest, TextsThatAreNotUtf8BecomeReplacementCharacters) {
  game::GameOutcome o = SampleGame();
  o.black.name = "b\xff" "c";
  o.detail = "\xc3";
  const std::string line = FormatGameLine(o);
  EXPECT_NE(line.find(R"("name":"b)" "\xef\xbf\xbd" R"(c")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("detail":")" "\xef\xbf\xbd" R"(")"), std::string::npos) << line;
  game::GameOutcome back;
  EXPECT_TRUE(ParseGameLine(line.substr(0, line.size() - 1), &back));
}

TEST(ResultsTest, LinesThatAreNoGames) {
  for (std::string_view line :
       {"", "{", "[]", "{}", R"({"game":0,"result":"B+R","reason":"resignation"})",
        R"({"game":1,"result":"","reason":"resignation"})",
        R"({"game":1,"result":"B+R","reason":"gave up"})",
        R"({"game":"1","result":"B+R","reason":"resignation"})",
        R"({"match":{"black":"a"}})", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["}) {
    game::GameOutcome o;
    EXPECT_FALSE(ParseGameLine(line, &o)) << line;
  }
  // Fields of the wrong type keep their defaults; the line still counts.
  game::GameOutcome o;
  ASSERT_TRUE(ParseGameLine(
      R"({"game":2,"result":"?","reason":"no score","moves":"many","black":7})", &o));
  EXPECT_EQ(o.game, 2);
  EXPECT_EQ(o.moves, 0);
  EXPECT_EQ(o.black.engine, 0);
}

TEST(ResultsTest, IdentityLeavesOutTheGameCountAndTheShard) {
  const MatchOptions options = SampleOptions();
  const std::string id = MatchIdentity(MatchSettings(options));
  ASSERT_EQ(id.size(), 12u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  MatchOptions same = options;
  same.games = 1000;
  same.shard_index = 2;
  same.shard_count = 3;
  same.threads = 4;
  EXPECT_EQ(MatchIdentity(MatchSettings(same)), id);
  for (auto change : {+[](MatchOptions* o) { o->game.size = 9; },
                      +[](MatchOptions* o) { o->black = "eng c"; },
                      +[](MatchOptions* o) { o->game.komi = 0.5; }}) {
    MatchOptions other = options;
    change(&other);
    EXPECT_NE(MatchIdentity(MatchSettings(other)), id);
  }

  // A settings line tells its identity, also one written without it.
  SettingsInfo info;
  const std::string line = FormatSettingsLine(MatchSettings(same));
  ASSERT_TRUE(ReadSettingsLine(std::string_view(line).substr(0, line.size() - 1), &info));
  EXPECT_EQ(info.id, id);
  EXPECT_EQ(info.games, 1000);
  EXPECT_EQ(info.described,
            R"(-black "eng a" -command-time "30000ms" -free-handicap 0 -games 1000 -handicap 0 )"
            R"(-komi 7.5 -max-moves 1000 -move-time "1500ms" -rules "chinese" -scorer "engines" )"
            R"(-size 19 -start-time "60000ms" -white "eng b")");
  std::string without = line.substr(0, line.size() - 1);
  RE2::Replace(&without, R"("id":"[0-9a-f]*",)", "");
  ASSERT_TRUE(ReadSettingsLine(without, &info)) << without;
  EXPECT_EQ(info.id, id);
  // An identity that names no record safely makes no settings line.
  std::string hostile = line.substr(0, line.size() - 1);
  RE2::Replace(&hostile, R"("id":"[0-9a-f]*")", R"("id":"../../x")");
  EXPECT_FALSE(IsSettingsLine(hostile));
}

TEST(ResultsTest, SettingsLineNamesTheFirstDifference) {
  const MatchOptions options = SampleOptions();
  const std::string line = FormatSettingsLine(MatchSettings(options));
  EXPECT_EQ(line,
            R"({"match":{"id":")" + MatchIdentity(MatchSettings(options)) +
                R"(","alternate":false,"black":"eng a","command-time":"30000ms",)"
                R"("free-handicap":0,"games":4,"handicap":0,"komi":7.5,"max-moves":1000,)"
                R"("move-time":"1500ms","openings":"","referee":"","rules":"chinese",)"
                R"("scorer":"engines","shard":"0/1","size":19,"start-time":"60000ms",)"
                R"("white":"eng b"}})"
                "\n");
  const std::string_view bare = std::string_view(line).substr(0, line.size() - 1);
  EXPECT_TRUE(IsSettingsLine(bare));
  std::string difference;
  EXPECT_TRUE(SameSettings(bare, MatchSettings(options), &difference)) << difference;

  // What the run does not depend on may change between runs, and the
  // match may grow.
  MatchOptions same = options;
  same.threads = 8;
  same.sgf_dir = "elsewhere";
  same.results = "other.jsonl";
  same.games = 40;
  EXPECT_TRUE(SameSettings(bare, MatchSettings(same), &difference)) << difference;

  struct Case {
    void (*change)(MatchOptions*);
    std::string difference;
  };
  const Case cases[] = {
      {[](MatchOptions* o) { o->game.size = 9; }, "-size 19 there, 9 here"},
      {[](MatchOptions* o) { o->game.komi = 6.5; }, "-komi 7.5 there, 6.5 here"},
      {[](MatchOptions* o) { o->white = "x"; }, R"(-white "eng b" there, "x" here)"},
      {[](MatchOptions* o) { o->games = 3; }, "-games 4 there, 3 here"},
      {[](MatchOptions* o) { o->alternate = true; }, "-alternate false there, true here"},
      {[](MatchOptions* o) { o->timing.move_time = {}; }, R"(-move-time "1500ms" there, "" here)"},
      {[](MatchOptions* o) { o->game.rules = game::RuleSet::kTrompTaylor; },
       R"(-rules "chinese" there, "tromp-taylor" here)"},
      {[](MatchOptions* o) { o->shard_index = 1, o->shard_count = 2; },
       R"(-shard "0/1" there, "1/2" here)"},
  };
  for (const Case& c : cases) {
    MatchOptions changed = options;
    c.change(&changed);
    EXPECT_FALSE(SameSettings(bare, MatchSettings(changed), &difference)) << c.difference;
    EXPECT_EQ(difference, c.difference);
  }
  EXPECT_FALSE(SameSettings(R"({"game":1})", MatchSettings(options), &difference));
  EXPECT_EQ(difference, "no settings line");
  // A setting this run does not know.
  std::string more(bare);
  RE2::Replace(&more, R"(}}$)", R"(,"clock":"byo-yomi"}})");
  EXPECT_FALSE(SameSettings(more, MatchSettings(options), &difference));
  EXPECT_EQ(difference, R"(-clock "byo-yomi" there, nothing here)");
}

TEST(ResultsTest, LatestGamesKeepTheLastLineOfEachGame) {
  auto line = [](int64_t game, game::Reason reason, std::string result) {
    game::GameOutcome o;
    o.game = game;
    o.reason = reason;
    o.result = std::move(result);
    return o;
  };
  const std::vector<game::GameOutcome> lines = {
      line(3, game::Reason::kResignation, "B+R"), line(1, game::Reason::kInterrupted, "Void"),
      line(2, game::Reason::kInterrupted, "Void"), line(1, game::Reason::kTime, "W+T"),
  };
  // An interrupted game counts, as Void, until it is played again.
  const std::vector<game::GameOutcome> games = LatestGames(lines);
  ASSERT_EQ(games.size(), 3u);
  EXPECT_EQ(games[0].game, 1);
  EXPECT_EQ(games[0].result, "W+T");
  EXPECT_EQ(games[1].game, 2);
  EXPECT_EQ(games[1].result, "Void");
  EXPECT_EQ(games[2].game, 3);
}

}  // namespace
}  // namespace botwire::match::results
