// Tournaments and the sequential test end to end: bin/botwire-match against
// test engines of known strengths (each resigns a seeded share of its
// games) and against the demo engine at three playout counts. The numbers
// the program prints are checked against counts taken from its results
// lines and the published formulas, not against its own code.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "botwire/match/options.h"
#include "botwire/match/results/results.h"
#include "testsupport/supervised_run.h"
#include "gtest/gtest.h"

namespace botwire::match {
namespace {

using Json = nlohmann::json;
using testsupport::supervised::Lines;
using testsupport::supervised::ProgramRun;
using testsupport::supervised::ReadFile;
using testsupport::supervised::TempDir;
using testsupport::supervised::WriteFile;

const std::string kMatch = MATCH_PATH;
const std::string kEngine = TESTENGINE_PATH;
const std::string kDemo = DEMO_ENGINE_PATH;

// A's points from its side of one pairing's games.
struct Score {
  int64_t wins = 0, draws = 0, losses = 0;
  int64_t games() const { return wins + draws + losses; }
  double fraction() const {
    return (static_cast<double>(wins) + 0.5 * static_cast<double>(draws)) /
           static_cast<double>(games());
  }
};

// The logistic Elo difference of a score: -400 log10(1/s - 1).
double Elo(double s) { return -400 * std::log10(1 / s - 1); }

// The generalized SPRT's log-likelihood ratio of trinomial counts (losses,
// draws, wins; scores 0, 1/2, 1), worked out here from the published
// formula: under each hypothesis's expected score s the distribution
// p_i = f_i / (1 + theta (x_i - s)), theta the root of
// sum f_i (x_i - s) / (1 + theta (x_i - s)) = 0 (found by bisection), and
// LLR = sum n_i log(p_i(s1) / p_i(s0)); empty classes count 1e-3.
double TrinomialLlr(double elo0, double elo1, std::vector<double> n) {
  const double x[3] = {0, 0.5, 1};
  double total = 0;
  for (double& v : n) total += v = v == 0 ? 1e-3 : v;
  const auto distribution = [&](double elo) {
    const double s = 1 / (1 + std::pow(10, -elo / 400));
    // 1 + theta (x_i - s) > 0 for every class.
    double low = -1 / (1 - s) + 1e-12, high = 1 / s - 1e-12;
    for (int i = 0; i < 200; ++i) {
      const double theta = (low + high) / 2;
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += n[k] / total * (x[k] - s) / (1 + theta * (x[k] - s));
      (sum > 0 ? low : high) = theta;
    }
    const double theta = (low + high) / 2;
    std::vector<double> p(3);
    for (int k = 0; k < 3; ++k) p[k] = n[k] / total / (1 + theta * (x[k] - s));
    return p;
  };
  const std::vector<double> p0 = distribution(elo0), p1 = distribution(elo1);
  double llr = 0;
  for (int k = 0; k < 3; ++k) llr += n[k] * std::log(p1[k] / p0[k]);
  return llr;
}

class TournamentTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  ProgramRun Play(const std::vector<std::string>& args) {
    ProgramRun run = testsupport::supervised::Run(kMatch, args, dir_.path());
    EXPECT_TRUE(run.leftovers.empty()) << run.leftovers.size() << " processes left";
    return run;
  }

  // A test engine that passes, and resigns `permille` of its games.
  std::string Resigner(const std::string& name, int permille, int seed) const {
    return kEngine + " nameis=" + name + " analysis=none moves=pass resignrate=" +
           std::to_string(permille) + " seed=" + std::to_string(seed) +
           " seedfile=" + Path("starts-" + name);
  }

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

  // -summary FILES -json, parsed.
  Json Statistics(std::vector<std::string> files) {
    files.insert(files.begin(), "-summary");
    files.push_back("-json");
    const ProgramRun run = Play(files);
    EXPECT_EQ(run.status, 0) << run.err;
    const Json parsed = Json::parse(run.out, nullptr, false);
    EXPECT_TRUE(parsed.is_object()) << run.out;
    return parsed;
  }

  TempDir dir_;
};

// Passes make a draw at komi 0 with the board's count; a resignation
// decides. Three engines resign 10%, 40% and 80% of their games.
const std::vector<std::string> kDrawnUnlessResigned = {"-size", "9", "-komi", "0", "-scorer",
                                                       "area"};

TEST_F(TournamentTest, ARoundRobinOfKnownStrengths) {
  std::vector<std::string> args = {"-engine", "A=" + Resigner("A", 100, 1),
                                   "-engine", "B=" + Resigner("B", 400, 2),
                                   "-engine", "C=" + Resigner("C", 800, 3),
                                   "-games",  "20",
                                   "-results", "r.jsonl"};
  args.insert(args.end(), kDrawnUnlessResigned.begin(), kDrawnUnlessResigned.end());
  const ProgramRun run = Play(args);
  ASSERT_EQ(run.status, 0) << run.err;

  // The pairings interleave game by game, in their order, and each
  // alternates colours: its first engine is Black in its even-placed games.
  const std::vector<std::pair<std::string, std::string>> pairings = {
      {"A", "B"}, {"A", "C"}, {"B", "C"}};
  std::map<std::pair<std::string, std::string>, Score> scores;
  const std::vector<game::GameOutcome> games = Outcomes("r.jsonl");
  ASSERT_EQ(games.size(), 60u);
  for (const game::GameOutcome& o : games) {
    const int64_t p = (o.game - 1) % 3;
    const int64_t index = (o.game - 1) / 3;
    EXPECT_EQ(o.pairing, p + 1) << o.game;
    const auto& [a, b] = pairings[static_cast<size_t>(p)];
    const bool a_black = index % 2 == 0;
    EXPECT_EQ(o.black.alias, a_black ? a : b) << o.game;
    EXPECT_EQ(o.white.alias, a_black ? b : a) << o.game;
    Score& s = scores[pairings[static_cast<size_t>(p)]];
    if (o.result == "0") {
      ++s.draws;
    } else if ((o.winner == 1) == a_black) {
      ++s.wins;
    } else {
      ++s.losses;
    }
  }

  const Json stats = Statistics({"r.jsonl"});
  ASSERT_EQ(stats["pairings"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Json& p = stats["pairings"][i];
    const Score& s = scores[pairings[i]];
    const std::string number_of_a = pairings[i].first == "A" ? "1 " : "2 ";
    EXPECT_EQ(p["engines"][0], number_of_a + pairings[i].first);
    EXPECT_EQ(p["wins"], s.wins) << i;
    EXPECT_EQ(p["draws"], s.draws) << i;
    EXPECT_EQ(p["losses"], s.losses) << i;
    EXPECT_NEAR(p["score"].get<double>(), s.fraction(), 1e-12) << i;
    if (s.wins + s.draws > 0 && s.losses + s.draws > 0) {
      EXPECT_NEAR(p["elo"].get<double>(), Elo(s.fraction()), 1e-9) << i;
    }
    // LOS = 1/2 [1 + erf((W - L) / sqrt(2 (W + L)))].
    const double w = static_cast<double>(s.wins), l = static_cast<double>(s.losses);
    EXPECT_NEAR(p["los"].get<double>(), 0.5 * (1 + std::erf((w - l) / std::sqrt(2 * (w + l)))),
                1e-12)
        << i;
  }
  // The fit of the logistic model: at the maximum of the likelihood every
  // engine's expected points, from the ratings, are its real points.
  const Json& engines = stats["engines"];
  ASSERT_EQ(engines.size(), 3u);
  if (!stats["virtual_draws"].get<bool>()) {
    for (size_t i = 0; i < 3; ++i) {
      double expected = 0;
      for (size_t j = 0; j < 3; ++j) {
        if (i == j) continue;
        const double n = 20;
        const double d = engines[j]["rating"].get<double>() - engines[i]["rating"].get<double>();
        expected += n / (1 + std::pow(10, d / 400));
      }
      EXPECT_NEAR(expected, engines[i]["points"].get<double>(), 1e-6) << i;
    }
  }
  // The ratings follow the engines' strengths.
  EXPECT_GT(engines[0]["rating"].get<double>(), engines[1]["rating"].get<double>());
  EXPECT_GT(engines[1]["rating"].get<double>(), engines[2]["rating"].get<double>());
  EXPECT_EQ(engines[0]["rating"].get<double>(), 0);  // the anchor

  // The table shows the same, the crosstable with it.
  EXPECT_NE(run.out.find("\npairing "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\ncrosstable  1 A"), std::string::npos) << run.out;

  // Another anchor moves every rating by the same amount.
  const ProgramRun anchored = Play({"-json", "-anchor", "B=1500", "-summary", "r.jsonl"});
  ASSERT_EQ(anchored.status, 0) << anchored.err;
  const Json moved = Json::parse(anchored.out);
  EXPECT_NEAR(moved["engines"][1]["rating"].get<double>(), 1500, 1e-9);
  EXPECT_NEAR(moved["engines"][0]["rating"].get<double>() - 1500,
              engines[0]["rating"].get<double>() - engines[1]["rating"].get<double>(), 1e-6);
  const ProgramRun unknown = Play({"-anchor", "D=0", "-summary", "r.jsonl"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "botwire-match: -anchor \"D=0\": no engine is named \"D\"\n");
}

// A gauntlet plays only the first engine's pairings.
TEST_F(TournamentTest, AGauntletPairsTheFirstWithEachOther) {
  const auto engine = [](const std::string& name, const std::string& moves) {
    return name + "=" + kEngine + " nameis=" + name + " analysis=none moves=" + moves;
  };
  const ProgramRun run =
      Play({"-engine", engine("A", "resign"), "-engine", engine("B", "resign"), "-engine",
            engine("C", "resign"), "-tournament", "gauntlet", "-games", "2", "-threads", "2",
            "-results", "g.jsonl"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::set<std::pair<std::string, std::string>> pairs;
  for (const game::GameOutcome& o : Outcomes("g.jsonl")) {
    pairs.insert({o.black.alias, o.white.alias});
    EXPECT_EQ(o.winner, -1);  // Black resigns at once
  }
  EXPECT_EQ(pairs, (std::set<std::pair<std::string, std::string>>{
                       {"A", "B"}, {"B", "A"}, {"A", "C"}, {"C", "A"}}));
}

// A gauntlet from a -config file: each engine with what its object gives
// it, in every game it plays, and the command line over the file.
TEST_F(TournamentTest, AConfigFileGivesEachEngineItsOwnSettings) {
  std::filesystem::create_directory(Path("c"));
  const std::string engine = kEngine + " analysis=none moves=resign envanswer:which-env=OWN";
  WriteFile(Path("t.json"), R"({"tournament": "gauntlet", "games": 4, "size": 9,
    "engines": [
      {"name": "A", "command": ")" + engine + R"( nameis=a", "time": "5m",
       "gtp": ["which-env"], "env": {"OWN": "for A"}},
      {"name": "B", "command": ")" + engine + R"( nameis=b"},
      {"name": "C", "command": ")" + engine + R"( nameis=c log=heard.log", "dir": "c",
       "gtp": ["which-env", "komi 1"]}]})");
  const ProgramRun run = Play({"-config", "t.json", "-games", "2", "-engine-gtp", "C=komi 2",
                               "-results", "g.jsonl", "-log-dir", "logs"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<game::GameOutcome> games = Outcomes("g.jsonl");
  ASSERT_EQ(games.size(), 4u);  // -games 2 of each pairing, not the file's 4
  for (const game::GameOutcome& o : games) {
    for (const game::EngineSide* side : {&o.black, &o.white}) {
      EXPECT_EQ(side->own_time, side->alias == "A" ? "300s" : "") << side->alias;
      EXPECT_EQ(side->timed, side->alias == "A") << side->alias;
    }
  }
  // A's answer to its own command in every game it played, from its own
  // environment; C heard the command line's command instead of the file's.
  int64_t answered = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Path("logs"))) {
    const std::string log = ReadFile(entry.path().string());
    answered += log.find(" for A\n") != std::string::npos;
  }
  EXPECT_EQ(answered, 4);
  const std::string heard = ReadFile(Path("c/heard.log"));
  EXPECT_NE(heard.find(" boardsize 9\n"), std::string::npos) << heard;
  EXPECT_NE(heard.find(" komi 2\n"), std::string::npos) << heard;
  EXPECT_EQ(heard.find(" komi 1\n"), std::string::npos) << heard;
  EXPECT_EQ(heard.find("which-env"), std::string::npos) << heard;
}

// The test stops the match once it decides, and the results file says
// after which game; a continued match resumes it and plays no new game.
TEST_F(TournamentTest, TheSequentialTestStopsTheMatchAndIsResumed) {
  std::vector<std::string> args = {"-black", Resigner("Strong", 100, 4), "-white",
                                   Resigner("Weak", 700, 5), "-alternate", "-games", "400",
                                   "-sprt", "elo0=0,elo1=100", "-results", "s.jsonl"};
  args.insert(args.end(), kDrawnUnlessResigned.begin(), kDrawnUnlessResigned.end());
  const ProgramRun run = Play(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<game::GameOutcome> games = Outcomes("s.jsonl");
  ASSERT_FALSE(games.empty());
  ASSERT_LT(games.size(), 400u);
  // Every game before the last one continued the test; the last decided it.
  for (size_t i = 0; i + 1 < games.size(); ++i) EXPECT_EQ(games[i].sprt_state, "continue") << i;
  EXPECT_EQ(games.back().sprt_state, "H1");
  const double upper = std::log((1 - 0.05) / 0.05);  // Wald's bound
  EXPECT_GE(games.back().sprt_llr, upper);
  EXPECT_LT(games[games.size() - 2].sprt_llr, upper);
  const std::string decided = ": H1 accepted at game " + std::to_string(games.size()) + ", LLR ";
  EXPECT_NE(run.out.find(decided), std::string::npos) << run.out;
  // The LLR of each line is the formula's on the games up to it, from the
  // first engine's side (the games end in order with one thread).
  std::vector<double> counts = {0, 0, 0};  // losses, draws, wins of Strong
  for (const game::GameOutcome& o : games) {
    const bool strong_black = o.black.engine == 1;
    counts[o.result == "0" ? 1 : (o.winner == 1) == strong_black ? 2 : 0] += 1;
    EXPECT_NEAR(o.sprt_llr, TrinomialLlr(0, 100, counts), 1e-6) << o.game;
  }

  const Json stats = Statistics({"s.jsonl"});
  EXPECT_EQ(stats["sprt"]["state"], "H1");
  EXPECT_EQ(stats["sprt"]["samples"], static_cast<int64_t>(games.size()));
  EXPECT_EQ(stats["sprt"]["decision"]["game"], static_cast<int64_t>(games.size()));
  EXPECT_NEAR(stats["sprt"]["upper"].get<double>(), upper, 1e-12);

  // Run again: the test has decided, so nothing more is played.
  const ProgramRun again = Play(args);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Outcomes("s.jsonl").size(), games.size());
  EXPECT_NE(again.out.find(decided), std::string::npos) << again.out;
}

// A test that has not decided yet is carried on by the next run: its LLR
// goes on from the games the file holds.
TEST_F(TournamentTest, AContinuedTestGoesOnFromTheFile) {
  const auto args = [this](const std::string& games) {
    std::vector<std::string> a = {"-black", Resigner("Strong", 100, 6), "-white",
                                  Resigner("Weak", 700, 7), "-alternate", "-games", games,
                                  "-sprt", "elo0=0,elo1=100", "-results", "c.jsonl"};
    a.insert(a.end(), kDrawnUnlessResigned.begin(), kDrawnUnlessResigned.end());
    return a;
  };
  ASSERT_EQ(Play(args("4")).status, 0);
  const std::vector<game::GameOutcome> first = Outcomes("c.jsonl");
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first.back().sprt_state, "continue");
  const ProgramRun more = Play(args("400"));
  ASSERT_EQ(more.status, 0) << more.err;
  const std::vector<game::GameOutcome> all = Outcomes("c.jsonl");
  ASSERT_GT(all.size(), 4u);
  EXPECT_NE(all.back().sprt_state, "continue");
  // The LLR after game 5 is that of 5 samples, not of 1: the test went
  // on from the four games of the first run.
  const Json whole = Statistics({"c.jsonl"});
  EXPECT_EQ(whole["sprt"]["samples"], static_cast<int64_t>(all.size()));
  EXPECT_EQ(whole["sprt"]["llr"].get<double>(), all.back().sprt_llr);
}

// Shards of a tournament in pairs take whole pairs; merged, they give the
// statistics of the whole run.
TEST_F(TournamentTest, ShardsTakeWholePairsAndMergeIntoTheWhole) {
  ASSERT_EQ(mkdir(Path("openings").c_str(), 0755), 0);
  WriteFile(Path("openings/a.sgf"), "(;GM[1]SZ[9];B[ee])");
  WriteFile(Path("openings/b.sgf"), "(;GM[1]SZ[9];B[cc])");
  const auto engine = [](const std::string& name, const std::string& moves) {
    return name + "=" + kEngine + " nameis=" + name + " analysis=none moves=" + moves;
  };
  const auto args = [&](const std::string& results) {
    std::vector<std::string> a = {"-engine", engine("A", "pass"), "-engine",
                                  engine("B", "resign"), "-engine", engine("C", "pass,resign"),
                                  "-games", "5", "-openings", "openings", "-results", results};
    a.insert(a.end(), kDrawnUnlessResigned.begin(), kDrawnUnlessResigned.end());
    return a;
  };
  ASSERT_EQ(Play(args("whole.jsonl")).status, 0);
  std::vector<std::string> shard0 = args("s0.jsonl"), shard1 = args("s1.jsonl");
  shard0.insert(shard0.end(), {"-shard", "0/2"});
  shard1.insert(shard1.end(), {"-shard", "1/2"});
  ASSERT_EQ(Play(shard0).status, 0);
  ASSERT_EQ(Play(shard1).status, 0);
  for (const char* file : {"s0.jsonl", "s1.jsonl"}) {
    std::set<int64_t> numbers;
    for (const game::GameOutcome& o : Outcomes(file)) numbers.insert(o.game);
    // Both games of every pair, or the one game of a pairing's last pair.
    for (int64_t game : numbers) {
      const int64_t other = game % 2 == 1 ? game + 1 : game - 1;
      EXPECT_TRUE(numbers.count(other) != 0 || game > 12) << file << " game " << game;
    }
  }
  const Json whole = Statistics({"whole.jsonl"});
  const Json merged = Statistics({"s0.jsonl", "s1.jsonl"});
  EXPECT_EQ(merged, whole);
  EXPECT_EQ(whole["pairings"][0]["variance"], "pentanomial");
  EXPECT_EQ(whole["pairings"][0]["games"], 5);
}

// A shard sees part of the evidence: it plays on past a bound its own
// games cross, and the merged summary recomputes the test over all.
TEST_F(TournamentTest, ShardsOfATestNeverStopOnTheirOwn) {
  const auto args = [](const std::string& shard, const std::string& results) {
    return std::vector<std::string>{
        "-black", kEngine + " analysis=none moves=pass", "-white",
        kEngine + " analysis=none moves=resign", "-alternate", "-games", "40", "-sprt",
        "elo0=0,elo1=50", "-size", "9", "-komi", "0", "-scorer", "area", "-shard", shard,
        "-results", results};
  };
  ASSERT_EQ(Play(args("0/2", "s0.jsonl")).status, 0);
  ASSERT_EQ(Play(args("1/2", "s1.jsonl")).status, 0);
  for (const char* file : {"s0.jsonl", "s1.jsonl"}) {
    const std::vector<game::GameOutcome> games = Outcomes(file);
    EXPECT_EQ(games.size(), 20u) << file;  // one engine wins every game
    for (const game::GameOutcome& o : games) EXPECT_EQ(o.sprt_state, "") << file << " " << o.game;
  }
  const Json merged = Statistics({"s0.jsonl", "s1.jsonl"});
  EXPECT_EQ(merged["sprt"]["samples"], 40);
  EXPECT_EQ(merged["sprt"]["state"], "H1");
  EXPECT_EQ(merged["pairings"][0]["wins"], 40);
  // Merged, the games are replayed in order: the test decided at the
  // first game whose wins reach the upper bound.
  const double upper = std::log((1 - 0.05) / 0.05);
  int64_t crossing = 1;
  while (TrinomialLlr(0, 50, {0, 0, static_cast<double>(crossing)}) < upper) ++crossing;
  ASSERT_LT(crossing, 40);
  EXPECT_EQ(merged["sprt"]["decision"]["game"], crossing);
  EXPECT_NEAR(merged["sprt"]["decision"]["llr"].get<double>(),
              TrinomialLlr(0, 50, {0, 0, static_cast<double>(crossing)}), 1e-6);
  EXPECT_NEAR(merged["sprt"]["llr"].get<double>(), TrinomialLlr(0, 50, {0, 0, 40}), 1e-6);
  // Without game 1 no prefix is free of a gap: no decision, though the LLR
  // over the other 39 wins is past the bound.
  std::string without_first;
  for (const std::string& line : Lines(ReadFile(Path("s1.jsonl")))) {
    if (line.find(R"("game":1,)") == std::string::npos) without_first += line + "\n";
  }
  WriteFile(Path("gap.jsonl"), without_first);
  const Json gap = Statistics({"s0.jsonl", "gap.jsonl"});
  EXPECT_FALSE(gap["sprt"].contains("decision")) << gap.dump();
  EXPECT_EQ(gap["sprt"]["state"], "continue");
  EXPECT_EQ(gap["sprt"]["samples"], 39);
  EXPECT_GE(gap["sprt"]["llr"].get<double>(), upper);
}

// A stop file that is there before the first game is told, and starts
// nothing, until it is gone: a match exits 3, a shard (which may only
// have started late) 0. Nothing is written.
TEST_F(TournamentTest, AStopFileStartsNoGame) {
  WriteFile(Path("stop"), "");
  struct Case {
    std::vector<std::string> shard;
    int status;
    size_t games;  // then played once the stop file is gone
  };
  for (const Case& c : {Case{{}, 3, 3}, Case{{"-shard", "1/2"}, 0, 2}}) {
    SCOPED_TRACE(c.status);
    std::vector<std::string> args = {
        "-black", kEngine + " analysis=none moves=resign", "-white",
        kEngine + " analysis=none moves=resign", "-games", "3", "-results", "t.jsonl",
        "-stop-file", Path("stop")};
    args.insert(args.end(), c.shard.begin(), c.shard.end());
    WriteFile(Path("stop"), "");
    ::unlink(Path("t.jsonl").c_str());
    const ProgramRun stopped = Play(args);
    EXPECT_EQ(stopped.status, c.status) << stopped.err;
    EXPECT_EQ(stopped.err, "botwire-match: stop file " + Path("stop") +
                               " exists: no game started\n");
    EXPECT_EQ(stopped.out, "");
    EXPECT_NE(access(Path("t.jsonl").c_str(), F_OK), 0);
    ASSERT_EQ(unlink(Path("stop").c_str()), 0);
    const ProgramRun played = Play(args);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(Outcomes("t.jsonl").size(), c.games);
  }
}

// The test keeps its decision. The reproducer: Black wins every game and
// colours alternate, so each game moves the LLR one way or the other, and
// with 8 games at once those in play when it crosses a bound are counted
// after it (in one run of three, before the decision was kept, they took
// it back inside and the match ended with "continue").
TEST_F(TournamentTest, TheTestsDecisionStands) {
  ASSERT_EQ(mkdir(Path("openings").c_str(), 0755), 0);
  WriteFile(Path("openings/a.sgf"), "(;GM[1]SZ[9];B[ee])");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool pairs = false;
  };
  const std::vector<std::string> black_wins = {
      "-black", kEngine + " analysis=none moves=D4,pass answer:final_score=B+1", "-white",
      kEngine + " analysis=none moves=pass answer:final_score=B+1", "-size", "9", "-games",
      "2000", "-alternate", "-threads", "8", "-sprt", "elo0=0,elo1=50"};
  std::vector<std::string> in_pairs = black_wins;
  in_pairs.insert(in_pairs.end(), {"-openings", Path("openings")});
  const Case cases[] = {
      {"games in play after the crossing", black_wins},
      {"pairs, each split 1-1", in_pairs, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-results", "d.jsonl"});
    ::unlink(Path("d.jsonl").c_str());
    const ProgramRun run = Play(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<game::GameOutcome> games = Outcomes("d.jsonl");
    ASSERT_LT(games.size(), 2000u);
    // The first line past a bound holds the decision; every sample after
    // it keeps its state (with pairs, the game that ends a pair holds it).
    size_t first = 0;
    while (first < games.size() && games[first].sprt_state != "H0" &&
           games[first].sprt_state != "H1") {
      ++first;
    }
    ASSERT_LT(first, games.size());
    const game::GameOutcome& crossing = games[first];
    EXPECT_EQ(crossing.sprt_state, "H0");
    for (size_t i = first; i < games.size(); ++i) {
      if (!games[i].sprt_state.empty()) {
        EXPECT_EQ(games[i].sprt_state, "H0") << i;
      }
    }
    const int64_t at = c.pairs ? (crossing.game - 1) / 2 + 1 : crossing.game;
    char decided[96];
    std::snprintf(decided, sizeof decided, ": H0 accepted at %s %lld, LLR %.2f [",
                  c.pairs ? "pair" : "game", static_cast<long long>(at), crossing.sprt_llr);
    EXPECT_NE(run.out.find(decided), std::string::npos) << run.out;
    const Json stats = Statistics({"d.jsonl"});
    EXPECT_EQ(stats["sprt"]["state"], "H0");
    EXPECT_EQ(stats["sprt"]["decision"][c.pairs ? "pair" : "game"], at);
    EXPECT_EQ(stats["sprt"]["decision"]["llr"].get<double>(), crossing.sprt_llr);
    EXPECT_EQ(stats["sprt"]["samples"],
              static_cast<int64_t>(c.pairs ? games.size() / 2 : games.size()));
    // Continued, a decided match plays nothing.
    const ProgramRun again = Play(args);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(Outcomes("d.jsonl").size(), games.size());
    EXPECT_NE(again.out.find(decided), std::string::npos) << again.out;
  }
}

// A file whose run decided keeps that decision when the games that were in
// play after it take the LLR back inside: its summary reports it, and a
// continued match plays nothing. The file is one such run would write:
// Black wins every game, colours alternate, each even game ended before
// the odd one beside it, and the crossing came at an even one.
TEST_F(TournamentTest, AFileThatDecidedKeepsItsDecision) {
  const std::vector<std::string> args = {
      "botwire-match", "-black", kEngine + " analysis=none moves=D4,pass answer:final_score=B+1",
      "-white", kEngine + " analysis=none moves=pass answer:final_score=B+1", "-size", "9",
      "-games", "2000", "-alternate", "-sprt", "elo0=0,elo1=50", "-results", "k.jsonl"};
  const std::vector<std::string_view> views(args.begin(), args.end());
  const ParsedOptions parsed = ParseMatchOptions(views);
  ASSERT_EQ(parsed.action, Action::kPlay) << parsed.message;
  std::string file = results::FormatSettingsLine(MatchSettings(parsed.options));
  const double lower = std::log(0.05 / (1 - 0.05));
  std::vector<double> counts = {0, 0, 0};  // losses, draws, wins of engine 1
  int64_t crossing = 0;
  const auto black_wins = [&](int64_t number) {
    game::GameOutcome o;
    o.game = number;
    o.result = "B+1";
    o.winner = 1;
    o.reason = game::Reason::kScore;
    o.black.engine = number % 2 == 1 ? 1 : 2;
    o.white.engine = number % 2 == 1 ? 2 : 1;
    counts[number % 2 == 1 ? 2 : 0] += 1;
    o.sprt_llr = TrinomialLlr(0, 50, counts);
    if (crossing == 0 && o.sprt_llr <= lower) crossing = number;
    o.sprt_state = crossing == 0 ? "continue" : "H0";
    file += results::FormatGameLine(o);
    return o.sprt_llr;
  };
  double decided = 0;
  for (int64_t pair = 1; crossing == 0 && pair < 1000; ++pair) {
    decided = black_wins(2 * pair);
    if (crossing == 0) black_wins(2 * pair - 1);
  }
  ASSERT_NE(crossing, 0);
  const double after = black_wins(crossing - 1);  // the game that was in play
  ASSERT_GT(after, lower);
  WriteFile(Path("k.jsonl"), file);

  const Json stats = Statistics({"k.jsonl"});
  EXPECT_EQ(stats["sprt"]["state"], "H0");
  EXPECT_EQ(stats["sprt"]["decision"]["game"], crossing);
  EXPECT_EQ(stats["sprt"]["decision"]["llr"].get<double>(), decided);
  EXPECT_NEAR(stats["sprt"]["llr"].get<double>(), after, 1e-9);
  char line[160];
  std::snprintf(line, sizeof line,
                "SPRT elo0=0,elo1=50,alpha=0.05,beta=0.05: H0 accepted at game %lld, LLR %.2f "
                "[-2.94, 2.94]; LLR %.2f over all %lld games\n",
                static_cast<long long>(crossing), decided, after,
                static_cast<long long>(crossing));
  const ProgramRun summary = Play({"-summary", "k.jsonl"});
  EXPECT_TRUE(summary.out.ends_with(line)) << summary.out;

  const ProgramRun again = Play(std::vector<std::string>(args.begin() + 1, args.end()));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(ReadFile(Path("k.jsonl")), file);
  EXPECT_TRUE(again.out.ends_with(line)) << again.out;
}

// The report is written at the end with the standings of the summary.
TEST_F(TournamentTest, TheReportHoldsTheStandings) {
  const auto engine = [](const std::string& name, const std::string& moves) {
    return name + "=" + kEngine + " nameis=" + name + " analysis=none moves=" + moves;
  };
  const ProgramRun run =
      Play({"-engine", engine("Alpha", "pass"), "-engine", engine("Beta", "resign"), "-games",
            "2", "-size", "9", "-komi", "0", "-scorer", "area", "-report", "r.html"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = ReadFile(Path("r.html"));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("Finished"), std::string::npos);
  EXPECT_NE(page.find("1 Alpha"), std::string::npos);
  EXPECT_NE(page.find("2 Beta"), std::string::npos);
}

// The demo engine at three playout counts, on 9x9: more playouts, a
// higher rating.
TEST_F(TournamentTest, TheDemoEngineRanksByItsPlayouts) {
  const auto demo = [](const std::string& name, int playouts, int seed) {
    return name + "=" + kDemo + " --playouts=" + std::to_string(playouts) +
           " --pause-ms=0 --seed=" + std::to_string(seed);
  };
  const ProgramRun run =
      Play({"-engine", demo("p10", 10, 1), "-engine", demo("p50", 50, 2), "-engine",
            demo("p200", 200, 3), "-games", "4", "-size", "9", "-scorer", "area", "-threads",
            "3", "-results", "d.jsonl", "-report", "d.html"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadFile(Path("d.html")).find("Finished"), std::string::npos);
  const Json stats = Statistics({"d.jsonl"});
  const Json& engines = stats["engines"];
  ASSERT_EQ(engines.size(), 3u);
  EXPECT_LT(engines[0]["rating"].get<double>(), engines[1]["rating"].get<double>()) << run.out;
  EXPECT_LT(engines[1]["rating"].get<double>(), engines[2]["rating"].get<double>()) << run.out;
}

}  // namespace
}  // namespace botwire::match
