#include "botwire/match/results/continuation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "botwire/match/results/results.h"
#include "botwire/match/options.h"
#include "botwire/match/plan.h"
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

  // Opens the file as a match does, and begins the run when that works.
  Error Open(ResultsContent* earlier, const MatchOptions* options = nullptr) {
    file_.reset();
    const MatchOptions& o = options ? *options : options_;
    Error opened = ResultsFile::Open(path_, MatchSettings(o), o.games, nullptr,
                                     PlannedGameNumbers, &file_, earlier);
    return opened.ok() ? file_->Begin() : opened;
  }

  const testsupport::TempDir dir_{"match-results"};
  const std::string path_ = dir_.File("results.jsonl");
  MatchOptions options_;
  std::unique_ptr<ResultsFile> file_;
};

TEST_F(ResultsFileTest, NewFileGetsItsSettingsThenTheGames) {
  ResultsContent earlier;
  // Nothing is made before the run begins.
  ASSERT_TRUE(ResultsFile::Open(path_, MatchSettings(options_), options_.games, nullptr, nullptr,
                                &file_, &earlier)
                  .ok());
  EXPECT_NE(access(path_.c_str(), F_OK), 0);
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
  ASSERT_TRUE(ReadResultsFile(path_, 0, nullptr, nullptr, &read).ok());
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
  const Error missing = ReadResultsFile(dir_.File("missing"), 0, nullptr, nullptr, &read);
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
                        Case{dir_.path(), "a directory"}}) {
    ResultsContent earlier;
    const Error error = ResultsFile::Open(c.path, MatchSettings(options_), options_.games,
                                          nullptr, nullptr, &file_, &earlier);
    EXPECT_EQ(error.text(), c.path + " is not a results file of botwire-match (it is " + c.kind +
                                "); give another -results file");
    EXPECT_EQ(error.code(), ErrorCode::kRefused);
    const Error read = ReadResultsFile(c.path, 0, nullptr, nullptr, &earlier);
    EXPECT_EQ(read.text(), c.path + " is not a results file of botwire-match (it is " + c.kind + ")");
    EXPECT_EQ(read.code(), ErrorCode::kRefused);
  }
}

TEST_F(ResultsFileTest, ASecondOpenIsRefusedWhileTheFirstHoldsTheFile) {
  ResultsContent earlier;
  std::unique_ptr<ResultsFile> first;
  ASSERT_TRUE(ResultsFile::Open(path_, MatchSettings(options_), options_.games, nullptr, nullptr,
                                &first, &earlier)
                  .ok());
  ASSERT_TRUE(first->Begin().ok());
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
                                        [] { return true; }, nullptr, &file_, &earlier);
  EXPECT_EQ(error.text(), "stopped");
  EXPECT_EQ(error.code(), ErrorCode::kStopped);
  EXPECT_EQ(Content(), content);  // not even the torn line was cut
}

// A link is never written through, whatever it leads to: a FIFO, a
// device, or a results file (which a summary still reads).
TEST_F(ResultsFileTest, ALinkIsRefusedForWriting) {
  const std::string results = FormatSettingsLine(MatchSettings(options_));
  Write(results);
  ASSERT_EQ(symlink(path_.c_str(), dir_.File("to-results").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", dir_.File("to-zero").c_str()), 0);
  for (const char* name : {"to-results", "to-zero"}) {
    ResultsContent earlier;
    const std::string link = dir_.File(name);
    const Error error = ResultsFile::Open(link, MatchSettings(options_), options_.games, nullptr,
                                          nullptr, &file_, &earlier);
    EXPECT_EQ(error.text(), link + " is not a results file of botwire-match (it is a symbolic "
                                   "link); give another -results file");
    EXPECT_EQ(error.code(), ErrorCode::kRefused);
  }
  ResultsContent read;
  EXPECT_TRUE(ReadResultsFile(dir_.File("to-results"), 0, nullptr, nullptr, &read).ok());
  EXPECT_EQ(Content(), results);
}

// Each game has one account, and is one of the match's games; a
// continued run's line replaces the interrupted ones before it.
TEST_F(ResultsFileTest, EachGameOfTheMatchHasOneAccount) {
  const std::string settings = FormatSettingsLine(MatchSettings(options_));  // 3 games
  MatchOptions more = options_;
  more.games = 5;
  const std::string grown =
      FormatSettingsLine(MatchSettings(more), MatchIdentity(MatchSettings(options_)));
  const std::string won = FormatGameLine(Game(2, game::Reason::kResignation, "B+R"));
  const std::string lost = FormatGameLine(Game(2, game::Reason::kResignation, "W+R"));
  const std::string interrupted = FormatGameLine(Game(2, game::Reason::kInterrupted, "Void"));
  const std::string first = FormatGameLine(Game(1, game::Reason::kScore, "0"));
  struct Case {
    const char* what;
    std::string content;
    std::string error;  // after the path; empty: read, game 2 won by Black
  };
  const Case cases[] = {
      {"a game beyond the match's", settings + FormatGameLine(Game(999, game::Reason::kScore, "0")),
       ":2: game 999 is no game of this match"},
      {"a game beyond the count of its settings line", settings + first +
           FormatGameLine(Game(4, game::Reason::kScore, "0")) + grown,
       ":3: game 4 is no game of this match"},
      {"a game within a grown count", settings + grown + won +
           FormatGameLine(Game(4, game::Reason::kScore, "0")), ""},
      {"two results of one game", settings + won + first + lost, ":4: game 2 differs from line 2"},
      {"an interruption after the result", settings + won + interrupted,
       ":3: game 2 differs from line 2"},
      {"interrupted twice, then played", settings + interrupted + first + interrupted + won, ""},
      {"the same line twice", settings + won + first + won, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.content);
    ResultsContent read;
    const Error error = ReadResultsFile(path_, 0, nullptr, PlannedGameNumbers, &read);
    if (c.error.empty()) {
      ASSERT_TRUE(error.ok()) << error.text();
      ASSERT_NE(read.games.Find(2), nullptr);
      EXPECT_EQ(read.games.Find(2)->verdict, Verdict::kBlack);
      continue;
    }
    EXPECT_EQ(error.text(), path_ + c.error);
    EXPECT_EQ(error.code(), ErrorCode::kRefused);
    // A run refuses it the same way, and leaves it as it is.
    ResultsContent earlier;
    EXPECT_EQ(Open(&earlier, &more).text(), path_ + c.error + "; give another -results file");
    EXPECT_EQ(Content(), c.content);
  }
}

// The first line that crossed a bound holds the test's decision; later
// ones do not move it.
TEST_F(ResultsFileTest, TheDecisionIsTheFirstDecidedLine) {
  game::GameOutcome crossing = Game(2, game::Reason::kScore, "B+1");
  crossing.sprt_state = "H0";
  crossing.sprt_llr = -3;
  game::GameOutcome later = Game(3, game::Reason::kScore, "W+1");
  later.sprt_state = "H0";
  later.sprt_llr = -2.5;
  game::GameOutcome before = Game(1, game::Reason::kScore, "B+1");
  before.sprt_state = "continue";
  Write(FormatSettingsLine(MatchSettings(options_)) + FormatGameLine(before) +
        FormatGameLine(crossing) + FormatGameLine(later));
  ResultsContent read;
  ASSERT_TRUE(ReadResultsFile(path_, 0, nullptr, nullptr, &read).ok());
  ASSERT_TRUE(read.decision);
  EXPECT_EQ(read.decision->game, 2);
  EXPECT_EQ(read.decision->state, "H0");
  EXPECT_EQ(read.decision->llr, -3);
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
