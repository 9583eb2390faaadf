#include "botwire/match/results/continuation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "botwire/match/results/results.h"
#include "botwire/match/options.h"
#include "gtest/gtest.h"
#include "testsupport/files.h"

namespace botwire::match::results {
namespace {

class ResultsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    options_.black = "a";
    options_.white = "b";
    options_.games = 3;
  }

  std::string Content() const { return testsupport::ReadFile(path_); }
  void Write(const std::string& text) const { testsupport::WriteFile(path_, text); }

  static game::GameOutcome Game(int64_t number, game::Reason reason, std::string result,
                          std::string record = "") {
    game::GameOutcome o;
    o.game = number;
    o.reason = reason;
    o.winner = result.starts_with("B+") ? 1 : result.starts_with("W+") ? -1 : 0;
    o.result = std::move(result);
    o.record = std::move(record);
    return o;
  }

  Error Open(ResultsContent* earlier, const MatchOptions* options = nullptr) {
    file_.reset();
    const MatchOptions& o = options ? *options : options_;
    return ResultsFile::Open(path_, MatchSettings(o), o.games, nullptr, &file_, earlier);
  }

  const testsupport::TempDir dir_{"match-results"};
  const std::string path_ = dir_.File("results.jsonl");
  MatchOptions options_;
  std::unique_ptr<ResultsFile> file_;
};

TEST_F(ResultsFileTest, NewFileGetsItsSettingsThenTheGames) {
  ResultsContent earlier;
  ASSERT_TRUE(Open(&earlier).ok());
  EXPECT_TRUE(earlier.empty);
  EXPECT_EQ(file_->id(), MatchIdentity(MatchSettings(options_)));
  const game::GameOutcome game = Game(1, game::Reason::kResignation, "B+R");
  ASSERT_TRUE(file_->Append(FormatGameLine(game)).ok());
  EXPECT_EQ(Content(), FormatSettingsLine(MatchSettings(options_)) + FormatGameLine(game));

  // Opened again with the same settings: the game is read back, nothing is
  // added, and a new line goes at the end.
  ASSERT_TRUE(Open(&earlier).ok());
  ASSERT_EQ(earlier.games.games().size(), 1u);
  EXPECT_EQ(earlier.games.games()[0].verdict, Verdict::kBlack);
  const game::GameOutcome second = Game(2, game::Reason::kTime, "W+T");
  ASSERT_TRUE(file_->Append(FormatGameLine(second)).ok());
  EXPECT_EQ(Content(), FormatSettingsLine(MatchSettings(options_)) + FormatGameLine(game) +
                           FormatGameLine(second));
}

TEST_F(ResultsFileTest, TornLinesAreCutOff) {
  const std::string kept = FormatSettingsLine(MatchSettings(options_)) +
                           FormatGameLine(Game(1, game::Reason::kInterrupted, "Void")) +
                           FormatGameLine(Game(2, game::Reason::kScore, "B+1.5"));
  Write(kept + R"({"game":3,"result":"W+)");
  ResultsContent earlier;
  ASSERT_TRUE(Open(&earlier).ok());
  ASSERT_EQ(earlier.games.games().size(), 2u);
  EXPECT_EQ(Content(), kept);

  // Read for a summary, the torn line is ignored the same way.
  Write(kept + R"({"game":3,"result":"W+)");
  ResultsContent read;
  ASSERT_TRUE(ReadResultsFile(path_, 0, nullptr, &read).ok());
  EXPECT_EQ(read.games.games().size(), 2u);

  // A file torn in its settings line holds no game: it starts afresh.
  Write(R"({"match":{"bla)");
  ASSERT_TRUE(Open(&earlier).ok());
  EXPECT_EQ(Content(), FormatSettingsLine(MatchSettings(options_)));
}

TEST_F(ResultsFileTest, MoreGamesExtendTheMatch) {
  const game::GameOutcome game = Game(1, game::Reason::kResignation, "B+R");
  Write(FormatSettingsLine(MatchSettings(options_)) + FormatGameLine(game));
  MatchOptions more = options_;
  more.games = 5;
  ResultsContent earlier;
  ASSERT_TRUE(Open(&earlier, &more).ok());
  // The new count under the match's identity (that of its first line).
  const std::string id = MatchIdentity(MatchSettings(options_));
  EXPECT_EQ(file_->id(), id);
  EXPECT_EQ(Content(), FormatSettingsLine(MatchSettings(options_)) + FormatGameLine(game) +
                           FormatSettingsLine(MatchSettings(more), id));
  // Continued with the same count: nothing is added; with fewer: refused.
  ASSERT_TRUE(Open(&earlier, &more).ok());
  EXPECT_EQ(earlier.games.games().size(), 1u);
  const Error shrunk = Open(&earlier);
  EXPECT_EQ(shrunk.code(), ErrorCode::kRefused);
  EXPECT_EQ(shrunk.text(), path_ + " holds a match with other settings (-games 5 there, 3 here); "
                                   "give another -results file");
}

TEST_F(ResultsFileTest, FilesOfOtherKindsAreRefusedUntouched) {
  MatchOptions other = options_;
  other.game.size = 9;
  const std::string settings = FormatSettingsLine(MatchSettings(options_));
  const std::string not_results =
      " is not a results file of botwire-match (its first line is no settings line); give "
      "another -results file";
  struct Case {
    std::string content;
    ErrorCode code;
    std::string error;  // after the path
  };
  const Case cases[] = {
      {FormatSettingsLine(MatchSettings(other)), ErrorCode::kRefused,
       " holds a match with other settings (-size 9 there, 19 here); give another -results "
       "file"},
      {FormatGameLine(Game(1, game::Reason::kScore, "0")), ErrorCode::kRefused, not_results},
      {"(;FF[4]GM[1]SZ[19];B[pd];W[dd])", ErrorCode::kRefused, not_results},  // an SGF record
      {"(;FF[4]GM[1]SZ[19]\n;B[pd]\n;W[dd])\n", ErrorCode::kRefused, not_results},
      {std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       ErrorCode::kRefused, not_results},                                  // a binary
      {std::string(70000, 'x') + "\n", ErrorCode::kRefused, not_results},  // no line feed in 64 KiB
      {settings.substr(0, settings.size() - 1) + std::string(70000, ' '), ErrorCode::kRefused,
       not_results},
      {settings + "garbage\n" + FormatGameLine(Game(1, game::Reason::kScore, "0")),
       ErrorCode::kFailed, ":2: not a results line"},
      {settings + FormatSettingsLine(MatchSettings(options_), "0123456789ab"), ErrorCode::kFailed,
       ":2: a settings line of another match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Write(c.content);
    ResultsContent earlier;
    const Error error = Open(&earlier);
    EXPECT_EQ(error.text(), path_ + c.error);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(file_, nullptr);
    EXPECT_EQ(Content(), c.content);  // a refused file is left as it was
  }
  ResultsContent read;
  const Error missing = ReadResultsFile(dir_.File("missing"), 0, nullptr, &read);
  EXPECT_EQ(missing.text(), "cannot read " + dir_.File("missing") + ": no such file or directory");
  EXPECT_EQ(missing.code(), ErrorCode::kIo);
}

TEST_F(ResultsFileTest, OnlyRegularFilesAreOpened) {
  // A FIFO nobody writes would block an open for reading for ever, and a
  // device such as /dev/zero never ends: neither may be opened at all.
  const std::string fifo = dir_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", dir_.File("zero").c_str()), 0);
  struct Case {
    std::string path, kind;
  };
  for (const Case& c : {Case{fifo, "a FIFO"}, Case{"/dev/zero", "a device"},
                        Case{dir_.File("zero"), "a device"}, Case{dir_.path(), "a directory"}}) {
    ResultsContent earlier;
    const Error error = ResultsFile::Open(c.path, MatchSettings(options_), options_.games,
                                          nullptr, &file_, &earlier);
    EXPECT_EQ(error.text(), c.path + " is not a results file of botwire-match (it is " + c.kind +
                                "); give another -results file");
    EXPECT_EQ(error.code(), ErrorCode::kRefused);
    const Error read = ReadResultsFile(c.path, 0, nullptr, &earlier);
    EXPECT_EQ(read.text(), c.path + " is not a results file of botwire-match (it is " + c.kind + ")");
    EXPECT_EQ(read.code(), ErrorCode::kRefused);
  }
}

TEST_F(ResultsFileTest, ASecondOpenIsRefusedWhileTheFirstHoldsTheFile) {
  ResultsContent earlier;
  std::unique_ptr<ResultsFile> first;
  ASSERT_TRUE(ResultsFile::Open(path_, MatchSettings(options_), options_.games, nullptr, &first,
                                &earlier)
                  .ok());
  const std::string before = Content();
  const Error second = Open(&earlier);
  EXPECT_EQ(second.code(), ErrorCode::kRefused);
  EXPECT_EQ(second.text(), path_ + " is in use by another match; give another -results file, or "
                                   "wait for that match to end");
  EXPECT_EQ(Content(), before);
  first.reset();
  EXPECT_TRUE(Open(&earlier).ok());
}

TEST_F(ResultsFileTest, AStopEndsTheReadingAndWritesNothing) {
  const std::string content = FormatSettingsLine(MatchSettings(options_)) +
                              FormatGameLine(Game(1, game::Reason::kScore, "0")) + "{\"ga";
  Write(content);
  ResultsContent earlier;
  const Error error = ResultsFile::Open(path_, MatchSettings(options_), options_.games,
                                        [] { return true; }, &file_, &earlier);
  EXPECT_EQ(error.text(), "stopped");
  EXPECT_EQ(error.code(), ErrorCode::kStopped);
  EXPECT_EQ(Content(), content);  // not even the torn line was cut
}

TEST_F(ResultsFileTest, TheRecordsOfUnfinishedGames) {
  Write(FormatSettingsLine(MatchSettings(options_)) +
        FormatGameLine(Game(1, game::Reason::kInterrupted, "Void", "r/1.sgf")) +
        FormatGameLine(Game(2, game::Reason::kInterrupted, "Void", "r/2.sgf")) +
        FormatGameLine(Game(3, game::Reason::kInterrupted, "Void", "")) +
        FormatGameLine(Game(2, game::Reason::kResignation, "W+R", "r/2b.sgf")));
  ResultsContent earlier;
  ASSERT_TRUE(Open(&earlier).ok());
  EXPECT_EQ(earlier.unfinished_records, (std::map<int64_t, std::string>{{1, "r/1.sgf"}}));
  ASSERT_EQ(earlier.games.games().size(), 3u);
  EXPECT_EQ(earlier.games.Find(2)->verdict, Verdict::kWhite);
}

TEST_F(ResultsFileTest, AHundredThousandGamesKeepAtMost64BytesEach) {
  constexpr int64_t kGames = 100000;
  options_.games = kGames;
  {
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::string text = FormatSettingsLine(MatchSettings(options_));
    game::GameOutcome o = Game(0, game::Reason::kResignation, "B+R");
    o.black = {1, "engine a --flag", "Alpha", "1.0", 120, 0.5, 1.5, ""};
    o.white = {2, "engine b", "Beta", "2.0", 119, 0.25, 0.75, ""};
    o.moves = 239;
    o.detail = "an engine's own words that the match does not keep";
    for (int64_t game = 1; game <= kGames; ++game) {
      o.game = game;
      o.record = "sgf/id-game-" + std::to_string(game) + ".sgf";
      text += FormatGameLine(o);
      if (text.size() > (1 << 20)) {
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        text.clear();
      }
    }
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  ResultsContent earlier;
  ASSERT_TRUE(Open(&earlier).ok());
  ASSERT_EQ(earlier.games.games().size(), static_cast<size_t>(kGames));
  // 64 bytes a game, and the names of the match's two engines once.
  EXPECT_LE(earlier.games.BytesHeld(), static_cast<size_t>(64 * kGames + 1024))
      << static_cast<double>(earlier.games.BytesHeld()) / kGames << " bytes a game";
}

}  // namespace
}  // namespace botwire::match::results
