#include "botwire/match/config.h"

#include <string>
#include <string_view>
#include <vector>

#include "botwire/match/options.h"
#include "botwire/match/results/results.h"
#include "gtest/gtest.h"
#include "testsupport/files.h"

namespace botwire::match {
namespace {

// Parses the command line `args` after -config with a file of `json`.
class ConfigTest : public ::testing::Test {
 protected:
  ParsedOptions ParseWith(std::string_view json, std::vector<std::string_view> args = {}) {
    testsupport::WriteFile(path_, json);
    args.insert(args.begin(), {"botwire-match", "-config", path_});
    return ParseMatchOptions(args);
  }

  testsupport::TempDir dir_;
  const std::string path_ = dir_.File("t.json");
};

TEST_F(ConfigTest, AFileGivesTheOptionsOfACommandLine) {
  const ParsedOptions parsed = ParseWith(R"({
    "games": 4, "size": 9, "komi": 0.5, "alternate": true, "time": "5m",
    "tournament": "gauntlet",
    "engines": [
      {"name": "lz", "command": "leelaz -g", "time": "10m+5x30s",
       "gtp": ["lz-setoption name a", "lz-setoption name b"],
       "dir": "/tmp", "env": {"OMP_NUM_THREADS": "2", "X": ""}},
      {"name": "gnu", "command": "gnugo --mode gtp"},
      {"name": "kata", "command": "katago gtp"}],
    "engine-name": ["gnu=GNU Go"]
  })");
  ASSERT_EQ(parsed.action, Action::kPlay) << parsed.message;
  const MatchOptions& o = parsed.options;
  EXPECT_EQ(o.games, 4);
  EXPECT_EQ(o.game.size, 9);
  EXPECT_EQ(o.game.komi, 0.5);
  EXPECT_TRUE(o.alternate);
  EXPECT_EQ(o.timing.time, (game::TimeControl{game::TimeControl::Kind::kAbsolute, 300, 0, 0, 0}));
  EXPECT_EQ(o.tournament, TournamentKind::kGauntlet);
  ASSERT_EQ(o.engines.size(), 3u);
  EXPECT_EQ(o.engines[0].name, "lz");
  EXPECT_EQ(o.engines[0].command, "leelaz -g");
  EXPECT_EQ(o.engines[2].command, "katago gtp");
  const game::PlayerSetup lz = PlayerSetupOf(o, "lz");
  EXPECT_EQ(lz.time, (game::TimeControl{game::TimeControl::Kind::kByoYomi, 600, 5, 30, 0}));
  EXPECT_EQ(lz.gtp, (std::vector<std::string>{"lz-setoption name a", "lz-setoption name b"}));
  EXPECT_EQ(lz.dir, "/tmp");
  EXPECT_EQ(lz.env, (std::vector<std::string>{"OMP_NUM_THREADS=2", "X="}));
  EXPECT_EQ(PlayerSetupOf(o, "gnu").name, "GNU Go");
  EXPECT_EQ(PlayerSetupOf(o, "kata"), game::PlayerSetup{});
}

TEST_F(ConfigTest, TheCommandLineOverridesTheFile) {
  constexpr std::string_view kFile = R"({
    "games": 4, "size": 9,
    "engines": [
      {"name": "A", "command": "a", "gtp": ["komi 1", "komi 2"], "time": "1m"},
      {"name": "B", "command": "b", "gtp": ["komi 3"]}]})";
  // An option replaces the file's value; a per-engine option the file's
  // values of that engine only.
  const ParsedOptions parsed = ParseWith(kFile, {"-games", "6", "-engine-gtp", "A=komi 9"});
  ASSERT_EQ(parsed.action, Action::kPlay) << parsed.message;
  EXPECT_EQ(parsed.options.games, 6);
  EXPECT_EQ(parsed.options.game.size, 9);
  EXPECT_EQ(PlayerSetupOf(parsed.options, "A").gtp, std::vector<std::string>{"komi 9"});
  EXPECT_TRUE(PlayerSetupOf(parsed.options, "A").time.has_value());
  EXPECT_EQ(PlayerSetupOf(parsed.options, "B").gtp, std::vector<std::string>{"komi 3"});
  // Engines on the command line replace the file's, with what their
  // objects gave them.
  const ParsedOptions engines = ParseWith(kFile, {"-engine", "C=c", "-engine", "D=d"});
  ASSERT_EQ(engines.action, Action::kPlay) << engines.message;
  ASSERT_EQ(engines.options.engines.size(), 2u);
  EXPECT_EQ(engines.options.engines[0].name, "C");
  EXPECT_TRUE(engines.options.own.empty());
  // The settings line holds what was played, wherever it was set: a file
  // and the command line that say the same make the same match.
  std::vector<std::string_view> args = {"botwire-match", "-games", "6", "-size", "9",
                                        "-engine", "A=a", "-engine", "B=b",
                                        "-engine-gtp", "A=komi 9", "-engine-time", "A=1m",
                                        "-engine-gtp", "B=komi 3"};
  const ParsedOptions plain = ParseMatchOptions(args);
  ASSERT_EQ(plain.action, Action::kPlay) << plain.message;
  EXPECT_EQ(results::MatchIdentity(MatchSettings(plain.options)),
            results::MatchIdentity(MatchSettings(parsed.options)));
}

TEST_F(ConfigTest, Refusals) {
  struct Case {
    std::string_view json;
    std::string message;  // after "-config PATH: "
  };
  const Case cases[] = {
      {"", "not JSON: parse error at line 1, column 1: syntax error while parsing value - "
           "unexpected end of input; expected '[', '{', or a literal"},
      {"[1]", "not a JSON object"},
      {R"({"gmes": 1})", "gmes: no such option"},
      {R"({"config": "other.json"})", "config: no such option (no file names another)"},
      {R"({"games": [1]})", "games: not a text or a number"},
      {R"({"games": true})", "games: not a text or a number"},
      {R"({"games": -1})", "games: invalid value \"-1\": must be 0 or more"},
      {R"({"komi": "7,5"})", "komi: invalid value \"7,5\": parse error"},
      {R"({"alternate": "yes"})", "alternate: not true or false"},
      {R"({"engine-gtp": "1=komi 0"})", "engine-gtp: not a list of strings"},
      {R"({"engine-gtp": ["1=komi 0", "2"]})",
       "engine-gtp[1]: invalid value \"2\": want NAME=COMMAND"},
      {R"({"engines": {"name": "A"}})", "engines: not a list of objects"},
      {R"({"engines": ["A=a"]})", "engines[0]: not an object"},
      {R"({"engines": [{"name": "A", "command": "a"}, {"command": "b"}]})",
       "engines[1]: no \"name\""},
      {R"({"engines": [{"name": "A"}]})", "engines[0]: no \"command\""},
      {R"({"engines": [{"name": "A=B", "command": "a"}]})",
       "engines[0].name: empty or holds \"=\""},
      {R"({"engines": [{"name": "A", "command": "a", "args": []}]})",
       "engines[0].args: unknown key"},
      {R"({"engines": [{"name": "A", "command": 7}]})", "engines[0].command: not a string"},
      {R"({"engines": [{"name": "A", "command": "a"}, {"name": "B", "command": "b"},
                       {"name": "C", "command": "c", "gtp": "komi 0"}]})",
       "engines[2].gtp: not a list of strings"},
      {R"({"engines": [{"name": "A", "command": "a", "gtp": ["komi 0\nkomi 1"]}]})",
       "engines[0].gtp[0]: invalid value \"komi 0\\nkomi 1\": a GTP command is one line"},
      {R"({"engines": [{"name": "A", "command": "a", "env": ["X=1"]}]})",
       "engines[0].env: not an object of strings"},
      {R"({"engines": [{"name": "A", "command": "a", "env": {"X": 1}}]})",
       "engines[0].env.X: not a string"},
      {R"({"engines": [{"name": "A", "command": "a", "env": {"X\u0000Y": "1"}}]})",
       "engines[0].env.\"X\\x00Y\": invalid value \"X\\x00Y=1\": want NAME=VAR=VALUE"},
      {R"({"engines": [{"name": "A", "command": "a", "time": "10m+5x1.5s"}]})",
       "engines[0].time: invalid value \"10m+5x1.5s\": times are whole seconds: \"1.5s\""},
      {R"({"engines": [{"name": "A", "command": "a", "dir": "/nonexistent/botwire"}]})",
       "engines[0].dir: invalid value \"/nonexistent/botwire\": no directory "
       "\"/nonexistent/botwire\": no such file or directory"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = ParseWith(c.json);
    EXPECT_EQ(parsed.action, Action::kRefuse) << c.json;
    EXPECT_EQ(parsed.message, "-config " + path_ + ": " + c.message) << c.json;
  }
  // The file's values meet the checks of the options together as the
  // command line's do.
  EXPECT_EQ(ParseWith(R"({"engines": [{"name": "A", "command": "a"}]})").message,
            "-engine needs two engines or more");
}

TEST_F(ConfigTest, TheFileIsReadWithACap) {
  std::vector<std::string_view> args = {"botwire-match", "-config", "/nonexistent/t.json"};
  EXPECT_EQ(ParseMatchOptions(args).message,
            "-config /nonexistent/t.json: no such file or directory");
  const std::string big = "{\"games\": 1" + std::string(kMaxConfigBytes, ' ') + "}";
  EXPECT_EQ(ParseWith(big).message, "-config " + path_ + ": larger than 1 MiB");
}

}  // namespace
}  // namespace botwire::match
