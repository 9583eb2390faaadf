#include "botwire/match/options.h"

#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "textutil/time_text.h"

namespace botwire::match {
namespace {

using std::chrono::milliseconds;

// Takes the vector by value, so the insertion below leaves the caller's list alone. The views must
// point at text that outlives the call: string literals in most tests, named local strings where
// numbers are formatted.
ParsedOptions Parse(std::vector<std::string_view> args) {
  // Fills the place argv[0] has in a real command line. The parser has to step over it, otherwise
  // each test would fail on an unexpected argument.
  args.insert(args.begin(), "botwire-match");
  return ParseMatchOptions(args);
}

TEST(MatchOptionsTest, DefaultsAreThoseTheListingShows) {
  const ParsedOptions parsed = Parse({"-black", "a", "-white", "b"});
  ASSERT_EQ(parsed.action, Action::kPlay) << parsed.message;
  const MatchOptions& o = parsed.options;
  EXPECT_EQ(o.games, 1);
  EXPECT_EQ(o.game.size, 19);
  EXPECT_EQ(o.game.komi, 7.5);
  EXPECT_EQ(o.game.handicap, 0);
  EXPECT_FALSE(o.alternate);
  EXPECT_EQ(o.game.max_moves, 1000);
  EXPECT_EQ(o.timing.move_time, milliseconds(0));
  EXPECT_EQ(o.threads, 1);
  EXPECT_EQ(o.shard_index, 0);
  EXPECT_EQ(o.shard_count, 1);
  EXPECT_EQ(o.game.rules, game::RuleSet::kChinese);
  EXPECT_EQ(o.game.scorer, game::Scorer::kEngines);
  EXPECT_EQ(o.game.free_handicap, 0);
  EXPECT_EQ(o.timing.command_time, milliseconds(30000));
  EXPECT_EQ(o.timing.start_time, milliseconds(60000));
  const std::string usage = MatchUsage("botwire-match");
  for (const char* shown : {"-games N\n    \tgames to play (per pairing in a tournament) (default 1)\n",
                            "-size N\n    \tboard size, 2 to 25 (default 19)\n",
                            "(default 7.5)", "(default 1000)", "-alternate\n",
                            "(default chinese)\n", "(default 30s)\n", "(default 60s)\n"}) {
    EXPECT_NE(usage.find(shown), std::string::npos) << shown;
  }
}

TEST(MatchOptionsTest, ReadsEveryOption) {
  const ParsedOptions parsed =
      Parse({"--black=x y", "-white", "-z", "-referee", "r", "-games", "16", "-size=9",
             "-komi", "-0.5", "-handicap", "5", "-alternate", "-max-moves", "0", "-move-time",
             "1m30s", "-sgf-dir", "d", "-results", "f", "-threads", "4", "-shard", "2/3",
             "-rules", "tromp-taylor", "-scorer", "area", "-command-time", "2s",
             "-start-time=90s", "-time", "10m+5x30s", "-time-margin", "250ms"});
  ASSERT_EQ(parsed.action, Action::kPlay) << parsed.message;
  const MatchOptions& o = parsed.options;
  EXPECT_EQ(o.black, "x y");
  EXPECT_EQ(o.white, "-z");  // a value is the next argument, whatever it is
  EXPECT_EQ(o.referee, "r");
  EXPECT_EQ(o.games, 16);
  EXPECT_EQ(o.game.size, 9);
  EXPECT_EQ(o.game.komi, -0.5);
  EXPECT_EQ(o.game.handicap, 5);
  EXPECT_TRUE(o.alternate);
  EXPECT_EQ(o.game.max_moves, 0);
  EXPECT_EQ(o.timing.move_time, milliseconds(90000));
  EXPECT_EQ(o.sgf_dir, "d");
  EXPECT_EQ(o.results, "f");
  EXPECT_EQ(o.threads, 4);
  EXPECT_EQ(o.shard_index, 2);
  EXPECT_EQ(o.shard_count, 3);
  EXPECT_EQ(o.game.rules, game::RuleSet::kTrompTaylor);
  EXPECT_EQ(o.game.scorer, game::Scorer::kArea);
  EXPECT_EQ(o.timing.command_time, milliseconds(2000));
  EXPECT_EQ(o.timing.start_time, milliseconds(90000));
  EXPECT_EQ(o.timing.time, (game::TimeControl{game::TimeControl::Kind::kByoYomi, 600, 5, 30, 0}));
  EXPECT_EQ(o.timing.time_margin, milliseconds(250));
  EXPECT_EQ(Parse({"-black", "a", "-white", "b", "-time-margin", "0"}).options.timing.time_margin,
            milliseconds(0));
  EXPECT_EQ(Parse({"-black", "a", "-white", "b", "-free-handicap", "5"}).options.game.free_handicap,
            5);
}

TEST(MatchOptionsTest, SummaryTakesTheWordsAfterTheOptions) {
  const ParsedOptions parsed = Parse({"-summary", "a.jsonl", "b.jsonl", "-c.jsonl"});
  ASSERT_EQ(parsed.action, Action::kSummary) << parsed.message;
  // "-c.jsonl" stays a file name although it starts with a dash, since it comes after the first
  // file word.
  EXPECT_EQ(parsed.options.summary, (std::vector<std::string>{"a.jsonl", "b.jsonl", "-c.jsonl"}));
}

TEST(MatchOptionsTest, HelpAndVersionAreNoRefusals) {
  for (std::string_view help : {"-h", "--help", "-help"}) {
    EXPECT_EQ(Parse({help}).action, Action::kHelp) << help;
  }
  // Help wins as soon as it is met: the undefined -bogus behind it is not reported.
  EXPECT_EQ(Parse({"-black", "a", "-h", "-bogus"}).action, Action::kHelp);
  // -version needs none of the required options.
  EXPECT_EQ(Parse({"-version"}).action, Action::kVersion);
  EXPECT_EQ(Parse({"--version=true", "-games", "3"}).action, Action::kVersion);
  // A false value must not select the version action. The line also names no engines, so it cannot
  // be played either.
  EXPECT_EQ(Parse({"-version=false"}).action, Action::kRefuse);
}

TEST(MatchOptionsTest, AlternateTakesAnOptionalTruth) {
  // The value has to be joined with "=", because a bare -alternate already means true and does not
  // consume the next word.
  EXPECT_FALSE(Parse({"-black", "a", "-white", "b", "-alternate=false"}).options.alternate);
  EXPECT_TRUE(Parse({"-black", "a", "-white", "b", "-alternate=1"}).options.alternate);
}

TEST(MatchOptionsTest, Refusals) {
  struct Case {
    std::vector<std::string_view> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-white", "b"}, "-black and -white are required"},
      {{"-black", "a"}, "-black and -white are required"},
      {{"---black", "a"}, "bad flag syntax: ---black"},
      {{"-bogus"}, "flag provided but not defined: -bogus"},
      {{"-black", "a", "-white"}, "flag needs an argument: -white"},
      {{"-black", "a", "-white", "b", "extra"}, "unexpected argument \"extra\""},
      {{"-games", "ten"}, "invalid value \"ten\" for flag -games: parse error"},
      {{"-games", "99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -games: value out of range"},
      {{"-games", "-1"}, "invalid value \"-1\" for flag -games: must be 0 or more"},
      // Integers are decimal, with nothing around them.
      {{"-size", "0x9"}, "invalid value \"0x9\" for flag -size: parse error"},
      {{"-size", " 9"}, "invalid value \" 9\" for flag -size: parse error"},
      {{"-size", "9 "}, "invalid value \"9 \" for flag -size: parse error"},
      {{"-rules", "japanese"}, "invalid value \"japanese\" for flag -rules: want chinese or "
                               "tromp-taylor"},
      {{"-scorer", "Area"}, "invalid value \"Area\" for flag -scorer: want engines or area"},
      {{"-command-time", "0s"}, "invalid value \"0s\" for flag -command-time: want a duration "
                                "from 1ms to 24h, such as 30s or 500ms"},
      {{"-black", "a", "-white", "b", "-size", "9", "-free-handicap", "81"},
       "invalid value \"81\" for flag -free-handicap: want 2 to 80 stones on 9x9"},
      {{"-black", "a", "-white", "b", "-free-handicap", "1"},
       "invalid value \"1\" for flag -free-handicap: want 2 to 360 stones on 19x19"},
      {{"-black", "a", "-white", "b", "-free-handicap", "2", "-handicap", "2"},
       "-handicap cannot be combined with -free-handicap"},
      {{"-black", "a", "-white", "b", "-free-handicap", "2", "-openings", "d"},
       "-free-handicap cannot be combined with -openings"},
      {{"-size", "26"}, "invalid value \"26\" for flag -size: must be 2 to 25"},
      {{"-size", "1"}, "invalid value \"1\" for flag -size: must be 2 to 25"},
      {{"-threads", "0"}, "invalid value \"0\" for flag -threads: must be 1 to 256"},
      {{"-komi", "nan"}, "invalid value \"nan\" for flag -komi: value out of range"},
      {{"-komi", "7,5"}, "invalid value \"7,5\" for flag -komi: parse error"},
      {{"-alternate=maybe"}, "invalid value \"maybe\" for flag -alternate: parse error"},
      {{"-move-time", "30"},
       "invalid value \"30\" for flag -move-time: want a duration from 1ms to 24h, such as 30s "
       "or 500ms"},
      {{"-time", "10m+5x1.5s"}, "invalid value \"10m+5x1.5s\" for flag -time: times are whole "
                                "seconds: \"1.5s\""},
      {{"-time", "10"}, "invalid value \"10\" for flag -time: want main time, then "
                        "+INCREMENT, +PERIODSxTIME or +STONES/TIME, such as 10m, 5m+10s, "
                        "10m+5x30s or 10m+25/5m"},
      {{"-time-margin", "-1s"}, "invalid value \"-1s\" for flag -time-margin: want a duration "
                                "from 1ms to 24h, such as 30s or 500ms"},
      {{"-shard", "3/3"}, "invalid value \"3/3\" for flag -shard: want I/N with 0 <= I < N"},
      {{"-shard", "1"}, "invalid value \"1\" for flag -shard: want I/N with 0 <= I < N"},
      {{"-black", "a", "-white", "b", "-handicap", "1"},
       "invalid value \"1\" for flag -handicap: GTP's fixed_handicap allows 2 to 9 stones on "
       "19x19"},
      {{"-black", "a", "-white", "b", "-handicap", "10"},
       "invalid value \"10\" for flag -handicap: GTP's fixed_handicap allows 2 to 9 stones on "
       "19x19"},
      {{"-black", "a", "-white", "b", "-size", "8", "-handicap", "5"},
       "invalid value \"5\" for flag -handicap: GTP's fixed_handicap allows 2 to 4 stones on "
       "8x8"},
      // The size is checked with the handicap whatever their order.
      {{"-black", "a", "-white", "b", "-handicap", "5", "-size", "7"},
       "invalid value \"5\" for flag -handicap: GTP's fixed_handicap allows 2 to 4 stones on "
       "7x7"},
      {{"-black", "a", "-white", "b", "-size", "5", "-handicap", "2"},
       "invalid value \"2\" for flag -handicap: GTP's fixed_handicap allows no handicap on 5x5"},
      {{"-black", "a", "-white", "b", "-handicap", "2", "-openings", "d"},
       "-handicap cannot be combined with -openings"},
      // How the openings are taken.
      {{"-black", "a", "-white", "b", "-openings", "d", "-openings-moves", "0"},
       "invalid value \"0\" for flag -openings-moves: must be 1 or more"},
      {{"-openings-order", "shuffled"},
       "invalid value \"shuffled\" for flag -openings-order: want sequential or random"},
      {{"-openings-seed", "x"}, "invalid value \"x\" for flag -openings-seed: parse error"},
      {{"-openings-seed", "-1"}, "invalid value \"-1\" for flag -openings-seed: must be 0 or more"},
      {{"-openings-start", "0"}, "invalid value \"0\" for flag -openings-start: must be 1 or more"},
      {{"-black", "a", "-white", "b", "-openings", "d", "-openings-seed", "5"},
       "-openings-seed needs -openings-order random"},
      {{"-black", "a", "-white", "b", "-openings", "d", "-openings-order", "sequential",
        "-openings-seed", "5"},
       "-openings-seed needs -openings-order random"},
      {{"-black", "a", "-white", "b", "-openings-moves", "3"}, "-openings-moves needs -openings"},
      {{"-black", "a", "-white", "b", "-openings-order", "random"},
       "-openings-order random needs -openings"},
      {{"-black", "a", "-white", "b", "-openings-start", "2"}, "-openings-start needs -openings"},
      // Tournaments and the test.
      {{"-engine", "A"}, "invalid value \"A\" for flag -engine: want NAME=CMD"},
      {{"-engine", "=cmd"}, "invalid value \"=cmd\" for flag -engine: want NAME=CMD"},
      {{"-engine", "A=a"}, "-engine needs two engines or more"},
      {{"-engine", "A=a", "-engine", "A=b"}, "-engine \"A\" given twice"},
      {{"-engine", "A=a", "-engine", "B=b", "-black", "c"},
       "-engine cannot be combined with -black or -white"},
      {{"-engine", "A=a", "-engine", "B=b", "-tournament", "swiss"},
       "invalid value \"swiss\" for flag -tournament: want round-robin or gauntlet"},
      {{"-engine", "A=a", "-engine", "B=b", "-engine", "C=c", "-sprt", "elo0=0,elo1=5"},
       "-sprt needs a match of two engines"},
      {{"-black", "a", "-white", "b", "-sprt", "elo0=5,elo1=0"},
       "-sprt \"elo0=5,elo1=0\": elo0 must be below elo1"},
      {{"-engine", "A=a", "-engine", "B=b", "-anchor", "C=10"},
       "-anchor \"C=10\": no engine is named \"C\""},
      {{"-engine", "A=a", "-engine", "B=b", "-engine", "C=c", "-games", "1152921504606846976"},
       "-games 1152921504606846976 makes more than 2305843009213693951 games in all"},
      {{"-black", "a", "-white", "b", "-json"}, "-json needs -summary"},
      // Each engine's own settings.
      {{"-engine-time", "A"}, "invalid value \"A\" for flag -engine-time: want NAME=CLOCK"},
      {{"-engine-time", "1=10m+5x1.5s"}, "invalid value \"1=10m+5x1.5s\" for flag -engine-time: "
                                         "times are whole seconds: \"1.5s\""},
      {{"-engine-gtp", "=komi 0"}, "invalid value \"=komi 0\" for flag -engine-gtp: want "
                                   "NAME=COMMAND"},
      {{"-engine-gtp", "1= "}, "invalid value \"1= \" for flag -engine-gtp: want NAME=COMMAND"},
      {{"-engine-gtp", "1=komi 0\nclear_board"},
       "invalid value \"1=komi 0\\nclear_board\" for flag -engine-gtp: a GTP command is one "
       "line"},
      {{"-engine-gtp", "1=komi 0\r"},
       "invalid value \"1=komi 0\\r\" for flag -engine-gtp: a GTP command is one line"},
      {{"-engine-env", "1=PATH"}, "invalid value \"1=PATH\" for flag -engine-env: want "
                                  "NAME=VAR=VALUE"},
      {{"-engine-env", "1==x"}, "invalid value \"1==x\" for flag -engine-env: want "
                                "NAME=VAR=VALUE"},
      {{"-engine-env", "2=BOTWIRE_MATCH_ENGINE=1"},
       "invalid value \"2=BOTWIRE_MATCH_ENGINE=1\" for flag -engine-env: BOTWIRE_MATCH_ENGINE "
       "is the match's own"},
      {{"-engine-dir", "1=/nonexistent/botwire"},
       "invalid value \"1=/nonexistent/botwire\" for flag -engine-dir: no directory "
       "\"/nonexistent/botwire\": no such file or directory"},
      {{"-engine-dir", "1=/dev/null"},
       "invalid value \"1=/dev/null\" for flag -engine-dir: \"/dev/null\" is no directory"},
      {{"-engine-name", "2=Leela\nZero"},
       "invalid value \"2=Leela\\nZero\" for flag -engine-name: a name is one line"},
      {{"-black", "a", "-white", "b", "-engine-gtp", "3=komi 0"},
       "-engine-gtp \"3=komi 0\": no engine is named \"3\" (want 1 or 2)"},
      // A tournament's engines go by their NAMEs only.
      {{"-engine", "A=a", "-engine", "B=b", "-engine-env", "A=X=1", "-engine-time", "1=10m"},
       "-engine-time \"1=10m\": no engine is named \"1\""},
      {{"-engine", "A=a", "-engine", "B=b", "-engine-name", "b=x"},
       "-engine-name \"b=x\": no engine is named \"b\""},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_EQ(parsed.action, Action::kRefuse) << c.message;
    EXPECT_EQ(parsed.message, c.message);
  }
}

TEST(MatchOptionsTest, TournamentsKeepTwoEngineIdentities) {
  const ParsedOptions two = Parse({"-black", "a", "-white", "b"});
  ASSERT_EQ(two.action, Action::kPlay) << two.message;
  // A match of two engines has no tournament settings in its line.
  for (const results::Setting& setting : MatchSettings(two.options)) {
    EXPECT_NE(setting.key, "engine");
    EXPECT_NE(setting.key, "tournament");
    EXPECT_NE(setting.key, "sprt");
  }
  const ParsedOptions many = Parse({"-engine", "A=x --a=1", "-engine", "B=y", "-tournament",
                                    "gauntlet", "-sprt", "elo1=5,elo0=0", "-engine", "C=z"});
  ASSERT_EQ(many.action, Action::kRefuse);  // the test takes two engines
  const ParsedOptions three =
      Parse({"-engine", "A=x --a=1", "-engine", "B=y", "-tournament", "gauntlet"});
  ASSERT_EQ(three.action, Action::kPlay) << three.message;
  ASSERT_EQ(three.options.engines.size(), 2u);
  EXPECT_EQ(three.options.engines[0].name, "A");
  EXPECT_EQ(three.options.engines[0].command, "x --a=1");
  EXPECT_EQ(three.options.tournament, TournamentKind::kGauntlet);
  bool engines_seen = false;
  for (const results::Setting& setting : MatchSettings(three.options)) {
    if (setting.key != "engine") continue;
    engines_seen = true;
    EXPECT_EQ(std::get<std::vector<std::string>>(setting.value),
              std::vector<std::string>({"A=x --a=1", "B=y"}));
  }
  EXPECT_TRUE(engines_seen);
  const ParsedOptions json = Parse({"-summary", "a", "b", "-json", "c"});
  ASSERT_EQ(json.action, Action::kSummary) << json.message;
  EXPECT_TRUE(json.options.json);
  EXPECT_EQ(json.options.summary, std::vector<std::string>({"a", "b", "c"}));
  const ParsedOptions test = Parse({"-black", "a", "-white", "b", "-sprt", "elo1=5,elo0=-1"});
  ASSERT_EQ(test.action, Action::kPlay) << test.message;
  EXPECT_EQ(test.options.sprt.elo0, -1);
  EXPECT_EQ(test.options.sprt.elo1, 5);
}

// The settings line's entries whose key starts with "engine-", as
// "KEY: VALUE, VALUE".
std::vector<std::string> EngineSettings(const MatchOptions& options) {
  std::vector<std::string> found;
  for (const results::Setting& setting : MatchSettings(options)) {
    if (!setting.key.starts_with("engine-")) continue;
    std::string entry = std::string(setting.key) + ":";
    for (const std::string& value : std::get<std::vector<std::string>>(setting.value)) {
      entry += " " + value;
    }
    found.push_back(entry);
  }
  return found;
}

TEST(MatchOptionsTest, EachEngineHasItsOwnSettings) {
  const ParsedOptions parsed = Parse(
      {"-engine", "A=a", "-engine", "B=b", "-engine", "C=c", "-engine-gtp", "C=lz-setoption x",
       "-engine-time", "B=5m+5x10s", "-engine-gtp", "A=kata-set-param a 1", "-engine-dir",
       "B=/tmp", "-engine-env", "B=OMP=2", "-engine-gtp", "A=komi 0", "-engine-name",
       "A=Kata Go", "-engine-env", "B=EMPTY=", "-engine-time", "B=1m", "-engine-env",
       "B=OMP=4"});
  ASSERT_EQ(parsed.action, Action::kPlay) << parsed.message;
  const game::PlayerSetup a = PlayerSetupOf(parsed.options, "A");
  EXPECT_EQ(a.gtp, (std::vector<std::string>{"kata-set-param a 1", "komi 0"}));
  EXPECT_EQ(a.name, "Kata Go");
  EXPECT_FALSE(a.time.has_value());
  const game::PlayerSetup b = PlayerSetupOf(parsed.options, "B");
  ASSERT_TRUE(b.time.has_value());  // the last one given
  EXPECT_EQ(*b.time, (game::TimeControl{game::TimeControl::Kind::kAbsolute, 60, 0, 0, 0}));
  EXPECT_EQ(b.dir, "/tmp");
  EXPECT_EQ(b.env, (std::vector<std::string>{"EMPTY=", "OMP=4"}));  // the last OMP stands
  EXPECT_EQ(PlayerSetupOf(parsed.options, "C").gtp, std::vector<std::string>{"lz-setoption x"});
  // The line lists the engines in their order, whatever the options' order.
  EXPECT_EQ(EngineSettings(parsed.options),
            (std::vector<std::string>{"engine-dir: B=/tmp", "engine-env: B=EMPTY= B=OMP=4",
                                      "engine-gtp: A=kata-set-param a 1 A=komi 0 C=lz-setoption x",
                                      "engine-name: A=Kata Go", "engine-time: B=60s"}));
  // Engines 1 and 2 of a match of two; a match without them keeps its
  // line, and so its identity.
  const ParsedOptions two =
      Parse({"-black", "a", "-white", "b", "-engine-time", "2=10m+5x30s", "-time", "20m"});
  ASSERT_EQ(two.action, Action::kPlay) << two.message;
  EXPECT_EQ(PlayerSetupOf(two.options, "2").time,
            (game::TimeControl{game::TimeControl::Kind::kByoYomi, 600, 5, 30, 0}));
  EXPECT_EQ(PlayerSetupOf(two.options, "1"), game::PlayerSetup{});
  EXPECT_EQ(EngineSettings(two.options), std::vector<std::string>{"engine-time: 2=600s+5x30s"});
  EXPECT_EQ(EngineSettings(Parse({"-black", "a", "-white", "b"}).options),
            std::vector<std::string>{});
}

TEST(MatchOptionsTest, TheClockIsInTheSettingsLineOnlyWhenSet) {
  const auto clock_settings = [](const std::vector<std::string_view>& args) {
    std::vector<std::string> found;
    for (const results::Setting& setting : MatchSettings(Parse(args).options)) {
      if (setting.key == "time" || setting.key == "time-margin") {
        found.push_back(std::string(setting.key) + "=" + std::get<std::string>(setting.value));
      }
    }
    return found;
  };
  EXPECT_EQ(clock_settings({"-black", "a", "-white", "b"}), std::vector<std::string>{});
  EXPECT_EQ(clock_settings({"-black", "a", "-white", "b", "-time", "10m+25/5m", "-time-margin",
                            "1.5s"}),
            (std::vector<std::string>{"time=600s+25/300s", "time-margin=1500ms"}));
}

// The openings' settings are in the line only away from their defaults; a
// random order without a seed gets one from the other settings that make
// the identity (not the game count, not the shard).
TEST(MatchOptionsTest, OpeningsSettingsAndTheSeedARandomOrderDraws) {
  const auto openings_settings = [](std::vector<std::string_view> args) {
    args.insert(args.begin(), {"-black", "a", "-white", "b", "-openings", "book.sgf"});
    const ParsedOptions parsed = Parse(args);
    EXPECT_EQ(parsed.action, Action::kPlay) << parsed.message;
    std::string found;
    for (const results::Setting& setting : MatchSettings(parsed.options)) {
      if (!setting.key.starts_with("openings-")) continue;
      found += " " + std::string(setting.key) + "=";
      if (const auto* text = std::get_if<std::string>(&setting.value)) found += *text;
      if (const auto* number = std::get_if<int64_t>(&setting.value)) {
        found += std::to_string(*number);
      }
    }
    return found;
  };
  EXPECT_EQ(openings_settings({}), "");
  EXPECT_EQ(openings_settings({"-openings-order", "sequential", "-openings-start", "1"}), "");
  EXPECT_EQ(openings_settings({"-openings-moves", "8", "-openings-start", "3"}),
            " openings-moves=8 openings-start=3");
  EXPECT_EQ(openings_settings({"-openings-order", "random", "-openings-seed", "0"}),
            " openings-order=random openings-seed=0");
  const std::string drawn = openings_settings({"-openings-order", "random"});
  EXPECT_TRUE(drawn.starts_with(" openings-order=random openings-seed=")) << drawn;
  EXPECT_EQ(openings_settings({"-openings-order", "random", "-shard", "1/2", "-games", "40"}),
            drawn);
  EXPECT_NE(openings_settings({"-openings-order", "random", "-size", "9"}), drawn);
}

// Read as octal, "010" would be 8, which is also a valid board size, so the mistake would raise no
// error.
TEST(MatchOptionsTest, DecimalIntegersReadAsDecimal) {
  // A leading zero is no octal prefix.
  EXPECT_EQ(Parse({"-black", "a", "-white", "b", "-size", "010"}).options.game.size, 10);
}

TEST(MatchOptionsTest, HandicapsGtpAllows) {
  struct Case {
    int64_t size, handicap;
  };
  // Covers both sides of the rule: odd sizes from 9 up take as many as 9 stones, while 7 and the
  // even sizes stop at 4. A handicap of 0 means none and passes on 13x13.
  for (const Case& c : {Case{19, 2}, Case{19, 9}, Case{9, 9}, Case{25, 9}, Case{7, 4},
                        Case{8, 4}, Case{24, 4}, Case{13, 0}}) {
    // Named strings, because the argument list holds only views; they have to live until Parse has
    // returned.
    const std::string size = std::to_string(c.size), handicap = std::to_string(c.handicap);
    const ParsedOptions parsed =
        Parse({"-black", "a", "-white", "b", "-size", size, "-handicap", handicap});
    EXPECT_EQ(parsed.action, Action::kPlay) << size << " " << handicap << ": " << parsed.message;
  }
}

TEST(DurationTest, Forms) {
  struct Case {
    std::string_view text;
    int64_t ms;  // -1: refused
  };
  const Case cases[] = {
      {"30s", 30000}, {"500ms", 500}, {"1.5s", 1500}, {"2m", 120000}, {"1h", 3600000},
      {"1m30s", 90000}, {"24h", 86400000}, {"1ms", 1}, {"", -1}, {"30", -1}, {"s", -1},
      {"0s", -1}, {"0.1ms", -1}, {"25h", -1}, {"-1s", -1}, {"1d", -1}, {"1s ", -1},
      {"1e400s", -1}, {"..s", -1},
  };
  for (const Case& c : cases) {
    milliseconds got{-1};
    const bool read = textutil::ParseDuration(c.text, &got);
    EXPECT_EQ(read, c.ms >= 0) << c.text;
    if (read) {
      EXPECT_EQ(got.count(), c.ms) << c.text;
    }
  }
}

}  // namespace
}  // namespace botwire::match
