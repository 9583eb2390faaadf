#include "botwire/match/stats/stats_json.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace botwire::match::stats {
namespace {

using Json = nlohmann::json;

TEST(StatsJsonTest, TournamentWithTest) {
  // A beat B 4-0 in two pairs (each 2 points), B and C split 6 games, A
  // and C never met yet.
  PairingRecord ab{0, 1, {4, 0, 0}, true, {}};
  ab.pairs.n = {0, 0, 0, 0, 2};
  const PairingRecord bc{1, 2, {3, 0, 3}, false, {}};
  const PairingRecord ac{0, 2, {0, 0, 0}, false, {}};
  const std::vector<PairingRecord> pairings = {ab, bc, ac};
  const SprtSettings sprt{0, 5, 0.05, 0.05};
  const TournamentSummary summary =
      SummariseTournament({"A", "B\xff<b>", "C"}, pairings, {}, &sprt);
  const std::string text = StatisticsJson(summary);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const Json json = Json::parse(text);  // throws, failing the test, if invalid

  ASSERT_EQ(json["engines"].size(), 3u);
  EXPECT_EQ(json["engines"][0]["name"], "A");
  EXPECT_EQ(json["engines"][1]["name"], "B\xef\xbf\xbd<b>");
  EXPECT_EQ(json["engines"][0]["games"], 4);
  EXPECT_EQ(json["engines"][0]["points"], 4.0);
  EXPECT_EQ(json["engines"][0]["rating"], 0.0);
  EXPECT_EQ(json["engines"][2]["points"], 3.0);
  EXPECT_TRUE(json["engines"][2]["rating"].is_number());
  // A is unbeaten: virtual draws, noted.
  EXPECT_EQ(json["virtual_draws"], true);
  EXPECT_EQ(json["note"], std::string(kVirtualDrawNote));
  EXPECT_EQ(json["anchor"]["engine"], "A");

  EXPECT_TRUE(json["crosstable"][0][0].is_null());
  EXPECT_EQ(json["crosstable"][0][1], 4.0);
  EXPECT_EQ(json["crosstable"][1][0], 0.0);
  EXPECT_TRUE(json["crosstable"][0][2].is_null());  // not played

  const Json& first = json["pairings"][0];
  EXPECT_EQ(first["engines"], Json::array({"A", "B\xef\xbf\xbd<b>"}));
  EXPECT_EQ(first["wins"], 4);
  EXPECT_EQ(first["pairs"], Json::array({0, 0, 0, 0, 2}));
  EXPECT_EQ(first["variance"], "pentanomial");
  EXPECT_TRUE(first["elo"].is_null());  // all wins
  EXPECT_EQ(first["elo_text"], "> +7.0");
  EXPECT_TRUE(first["interval"][1].is_null());
  EXPECT_NEAR(first["los"].get<double>(), 0.97725, 1e-5);
  const Json& second = json["pairings"][1];
  EXPECT_EQ(second["variance"], "trinomial");
  EXPECT_FALSE(second.contains("pairs"));
  EXPECT_EQ(second["score"], 0.5);

  // The test runs on the first pairing's pairs.
  const Json& test = json["sprt"];
  EXPECT_EQ(test["model"], "pentanomial");
  EXPECT_EQ(test["samples"], 2);
  EXPECT_EQ(test["state"], "continue");
  EXPECT_EQ(test["elo1"], 5.0);
  EXPECT_NEAR(test["upper"].get<double>(), 2.944439, 1e-6);
  EXPECT_GT(test["llr"].get<double>(), 0);

  // Without a test there is no "sprt" key.
  EXPECT_FALSE(Json::parse(StatisticsJson(SummariseTournament({"A", "B"}, pairings)))
                   .contains("sprt"));
}

}  // namespace
}  // namespace botwire::match::stats
