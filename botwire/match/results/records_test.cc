#include "botwire/match/results/records.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testsupport/files.h"

namespace botwire::match::results {
namespace {

constexpr const char* kId = "0123456789ab";

TEST(RecordsTest, NamesCarryTheMatchAndTheGameInSixDigits) {
  const std::pair<int64_t, std::string> cases[] = {
      {1, "0123456789ab-game-000001.sgf"},
      {42, "0123456789ab-game-000042.sgf"},
      {999999, "0123456789ab-game-999999.sgf"},
      {1000000, "0123456789ab-game-1000000.sgf"},
  };
  for (const auto& [game, name] : cases) EXPECT_EQ(RecordName(kId, game), name);
  EXPECT_EQ(RecordPath("sgf/", kId, 7), "sgf/0123456789ab-game-000007.sgf");
  EXPECT_EQ(RecordPath("sgf", kId, 7), "sgf/0123456789ab-game-000007.sgf");
}

TEST(RecordsTest, MoveSequenceHashFollowsTheMovesOnly) {
  stonerec::GameRecord a;
  a.Size = 9;
  a.Nodes.resize(3);
  a.Nodes[0].Setup = {{1, 2, 2}};
  a.Nodes[1] = {{}, 1, 4, 4, "a comment", "", ""};
  a.Nodes[2] = {{}, -1, -1, -1, "", "", ""};
  stonerec::GameRecord same = a;
  same.Nodes[1].Comment = "another comment";
  same.Black = "someone else";
  EXPECT_EQ(MoveSequenceHash(a), MoveSequenceHash(same));
  EXPECT_NE(MoveSequenceHash(a), 0u);

  stonerec::GameRecord other = a;
  other.Nodes[1].X = 5;
  EXPECT_NE(MoveSequenceHash(a), MoveSequenceHash(other));
  other = a;
  other.Nodes[0].Setup.clear();  // the same moves without the handicap stone
  EXPECT_NE(MoveSequenceHash(a), MoveSequenceHash(other));
  other = a;
  other.Size = 13;
  EXPECT_NE(MoveSequenceHash(a), MoveSequenceHash(other));
}

class RecordFileTest : public ::testing::Test {
 protected:
  // The names in the directory.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  const testsupport::TempDir dir_{"match-records"};
  const std::string path_ = dir_.File(RecordName(kId, 3));
};

TEST_F(RecordFileTest, ARecordReplacesAnotherOnlyWhenAllowed) {
  ASSERT_TRUE(WriteRecordFile(path_, "(;first)\n", false).ok());
  EXPECT_EQ(testsupport::ReadFile(path_), "(;first)\n");

  const Error refused = WriteRecordFile(path_, "(;second)\n", false);
  EXPECT_EQ(refused.text(), "record " + path_ + " exists already, and this run may not replace it");
  EXPECT_EQ(refused.code(), ErrorCode::kRefused);
  EXPECT_EQ(testsupport::ReadFile(path_), "(;first)\n");

  ASSERT_TRUE(WriteRecordFile(path_, "(;third)\n", true).ok());
  EXPECT_EQ(testsupport::ReadFile(path_), "(;third)\n");
  // No temporary file is left behind.
  EXPECT_EQ(Names(), std::set<std::string>{RecordName(kId, 3)});

  EXPECT_EQ(WriteRecordFile(dir_.File("no/such/dir.sgf"), "x", false).text(),
            "write " + dir_.File("no/such/dir.sgf") + ": no such file or directory");
}

// A write that fails half way (here the file size limit stops it, as a
// full disk would) leaves no record, or the old one whole, and no
// temporary file.
TEST_F(RecordFileTest, AWriteThatFailsHalfWayLeavesNoPartialRecord) {
  ASSERT_TRUE(WriteRecordFile(path_, "(;old)\n", false).ok());
  const std::string big(1 << 20, 'x');
  for (const bool replace : {false, true}) {
    const std::string path = replace ? path_ : dir_.File(RecordName(kId, 4));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit = {4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      const Error error = WriteRecordFile(path, big, replace);
      _exit(error.text() == "write " + path + ": file too large" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << replace;
    EXPECT_EQ(Names(), std::set<std::string>{RecordName(kId, 3)}) << replace;
    EXPECT_EQ(testsupport::ReadFile(path_), "(;old)\n");
  }
}

TEST_F(RecordFileTest, CheckRecordDirLetsOnlyAnUnfinishedGamesOwnRecordBeReplaced) {
  const testsupport::TempDir elsewhere{"match-records"};
  for (int64_t game : {1, 2, 3}) testsupport::WriteFile(dir_.File(RecordName(kId, game)), "(;)");
  testsupport::WriteFile(elsewhere.File(RecordName(kId, 2)), "(;)");
  testsupport::WriteFile(dir_.File(RecordName("ba9876543210", 5)), "(;)");  // another match
  testsupport::WriteFile(dir_.File("0123456789ab-game-0000005.sgf"), "(;)");  // no name of ours
  testsupport::WriteFile(dir_.File("notes.txt"), "");

  struct Case {
    std::set<int64_t> will_play;
    std::map<int64_t, std::string> unfinished;
    std::set<int64_t> replaceable;
    int64_t refused_game;  // 0: none
  };
  const Case cases[] = {
      {{4, 5, 6}, {}, {}, 0},  // no record of these games yet
      {{1}, {{1, dir_.File(RecordName(kId, 1))}}, {1}, 0},
      // The same file by another path is still the same file.
      {{1, 4}, {{1, dir_.path() + "/./" + RecordName(kId, 1)}}, {1}, 0},
      {{1, 2}, {{1, dir_.File(RecordName(kId, 1))}}, {}, 2},  // 2 was finished
      // The results file's record of game 2 is another file of that name.
      {{2}, {{2, elsewhere.File(RecordName(kId, 2))}}, {}, 2},
  };
  for (const Case& c : cases) {
    std::set<int64_t> replaceable;
    const Error error = CheckRecordDir(
        dir_.path(), kId, [&c](int64_t game) { return c.will_play.count(game) != 0; },
        c.unfinished, &replaceable);
    if (c.refused_game == 0) {
      EXPECT_TRUE(error.ok()) << error.text();
      EXPECT_EQ(replaceable, c.replaceable);
    } else {
      EXPECT_EQ(error.code(), ErrorCode::kRefused);
      EXPECT_TRUE(replaceable.empty());
      EXPECT_EQ(error.text(), "-sgf-dir " + dir_.path() + " holds " +
                                  RecordName(kId, c.refused_game) + ", a record of game " +
                                  std::to_string(c.refused_game) +
                                  " of this match that this run may not replace; give another "
                                  "-sgf-dir");
    }
  }
}

}  // namespace
}  // namespace botwire::match::results
