#include "botwire/match/continuation.h"

#include "botwire/match/results.h"
#include "gtest/gtest.h"
#include "testsupport/files.h"

namespace botwire::match {
namespace {

class ResultsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // directory.
    ASSERT_FALSE(dir_.path().empty());
    options_.black = "a";
    options_.white = "b";
    options_.games = 3;
  }

  std::string Content() const { return testsupport::ReadFile(path_); }
  void Write(const std::string& text) const { testsupport::WriteFile(path_, text); }

  static GameOutcome Game(int64_t number, Reason reason, std::string result) {
    GameOutcome o;
    o.game = number;
    o.reason = reason;
    o.result = std::move(result);
    return o;
  }

  Error Open(std::vector<GameOutcome>* earlier, bool* differ) {
    file_.reset();
    return ResultsFile::Open(path_, options_, &file_, earlier, differ);
  }

  // The order of these members matters: path_ is built from dir_, and file_, declared last, is
  // destroyed first, so the descriptor is closed before the directory object goes.
  const testsupport::TempDir dir_{"match-results"};
  const std::string path_ = dir_.File("results.jsonl");
  MatchOptions options_;
  std::unique_ptr<ResultsFile> file_;
};

TEST_F(ResultsFileTest, NewFileGetsItsSettingsThenTheGames) {
  std::vector<GameOutcome> earlier;
  bool differ = true;
  ASSERT_TRUE(Open(&earlier, &differ).ok());
  EXPECT_FALSE(differ);
  EXPECT_TRUE(earlier.empty());
  const GameOutcome game = Game(1, Reason::kResignation, "B+R");
  ASSERT_TRUE(file_->Append(FormatGameLine(game)).ok());
  EXPECT_EQ(Content(), FormatSettingsLine(options_) + FormatGameLine(game));

  // Opened again with the same settings: the game is read back, nothing is
  // added, and a new line goes at the end.
  ASSERT_TRUE(Open(&earlier, &differ).ok());
  ASSERT_EQ(earlier.size(), 1u);
  EXPECT_EQ(earlier[0].result, "B+R");
  const GameOutcome second = Game(2, Reason::kTime, "W+T");
  ASSERT_TRUE(file_->Append(FormatGameLine(second)).ok());
  EXPECT_EQ(Content(), FormatSettingsLine(options_) + FormatGameLine(game) +
                           FormatGameLine(second));
}

TEST_F(ResultsFileTest, TornLastLineIsCutOff) {
  const std::string kept = FormatSettingsLine(options_) +
                           FormatGameLine(Game(1, Reason::kInterrupted, "Void")) +
                           FormatGameLine(Game(2, Reason::kScore, "B+1.5"));
  Write(kept + R"({"game":3,"result":"W+)");
  std::vector<GameOutcome> earlier;
  bool differ = false;
  ASSERT_TRUE(Open(&earlier, &differ).ok());
  ASSERT_EQ(earlier.size(), 2u);
  EXPECT_EQ(Content(), kept);

  // Read for a summary, the torn line is ignored the same way.
  Write(kept + R"({"game":3,"result":"W+)");
  std::vector<GameOutcome> lines;
  ASSERT_TRUE(ReadResultsFile(path_, &lines).ok());
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(ResultsFileTest, TornSettingsLineStartsAfresh) {
  Write(R"({"match":{"bla)");
  std::vector<GameOutcome> earlier;
  bool differ = false;
  ASSERT_TRUE(Open(&earlier, &differ).ok());
  EXPECT_EQ(Content(), FormatSettingsLine(options_));
}

TEST_F(ResultsFileTest, Refusals) {
  MatchOptions other = options_;
  other.game.size = 9;
  const std::string settings = FormatSettingsLine(options_);
  struct Case {
    std::string content;
    bool differ;
    std::string error;  // after the path
  };
  const Case cases[] = {
      {FormatSettingsLine(other), true,
       " holds a match with other settings (-size 9 there, 19 here); give another -results "
       "file"},
      {FormatGameLine(Game(1, Reason::kScore, "0")), true,
       " holds a match with other settings (no settings line); give another -results file"},
      {settings + "garbage\n" + FormatGameLine(Game(1, Reason::kScore, "0")), false,
       ":2: not a results line"},
  };
  for (const Case& c : cases) {
    Write(c.content);
    std::vector<GameOutcome> earlier;
    bool differ = !c.differ;
    const Error error = Open(&earlier, &differ);
    EXPECT_FALSE(error.ok());
    EXPECT_EQ(error.text(), path_ + c.error);
    EXPECT_EQ(differ, c.differ) << c.error;
    EXPECT_EQ(file_, nullptr);
    EXPECT_EQ(Content(), c.content);  // a refused file is left as it was
  }
  std::vector<GameOutcome> lines;
  EXPECT_EQ(ReadResultsFile(dir_.File("missing"), &lines).text(),
            "cannot read " + dir_.File("missing") + ": no such file or directory");
}

}  // namespace
}  // namespace botwire::match
