#include "botwire/match/game/game_log.h"

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "re2/re2.h"
#include "testsupport/files.h"

namespace botwire::match::game {
namespace {

using Role = GameLog::Role;

// The file with its time stamps and start time masked.
std::string Masked(const std::string& path) {
  std::string text = testsupport::ReadFile(path);
  RE2::GlobalReplace(&text, R"((?m)^[0-9]+ )", "T ");
  RE2::GlobalReplace(&text, R"(started [0-9T:-]+Z)", "started Z");
  return text;
}

TEST(GameLogTest, NamesComeFromTheGameAndTheRole) {
  EXPECT_EQ(GameLog::Path("d", 7, Role::kBlack), "d/game-000007-black.log");
  EXPECT_EQ(GameLog::Path("d/", 123456, Role::kWhite), "d/game-123456-white.log");
  EXPECT_EQ(GameLog::Path("d", 1234567, Role::kReferee), "d/game-1234567-referee.log");
}

TEST(GameLogTest, EveryLineWithItsStreamAndTimeAndNothingLost) {
  testsupport::TempDir dir("game-log");
  const auto start = std::chrono::steady_clock::now() - std::chrono::milliseconds(250);
  GameLog log(dir.path(), 3, start);
  const std::string path = GameLog::Path(dir.path(), 3, Role::kBlack);
  testsupport::WriteFile(path, "an earlier attempt\n");
  {
    GameLog::Traffic traffic;
    ASSERT_TRUE(log.Open(Role::kBlack, &traffic).ok());
    traffic('>', "1 name");
    traffic('!', "loading\n");  // a line feed, if the session leaves one, is not doubled
    traffic('<', "=1 demo");
    traffic('<', "");
    // Standard error waits in the buffer, but not past the next command.
    traffic('!', "thinking");
    EXPECT_EQ(testsupport::ReadFile(path).find("thinking"), std::string::npos);
    traffic('>', "2 genmove B");
    EXPECT_NE(testsupport::ReadFile(path).find("thinking"), std::string::npos);
    traffic('!', std::string(40000, 'x'));  // longer than the buffer
    traffic('!', "last words");             // written when the file closes
  }
  const std::string text = testsupport::ReadFile(path);
  EXPECT_TRUE(RE2::PartialMatch(text, R"(\n(2[5-9][0-9]|[3-9][0-9][0-9]|[0-9]{4,}) > 1 name\n)"))
      << "milliseconds since the game started: " << text.substr(0, 200);
  EXPECT_EQ(Masked(path), "an earlier attempt\n"
                          "# game 3 black, started Z\n"
                          "T > 1 name\n"
                          "T ! loading\n"
                          "T < =1 demo\n"
                          "T < \n"
                          "T ! thinking\n"
                          "T > 2 genmove B\n"
                          "T ! " + std::string(40000, 'x') + "\n"
                          "T ! last words\n");
}

TEST(GameLogTest, LinesFromSeveralThreadsStayWhole) {
  testsupport::TempDir dir("game-log");
  GameLog log(dir.path(), 1);
  {
    GameLog::Traffic traffic;
    ASSERT_TRUE(log.Open(Role::kWhite, &traffic).ok());
    std::vector<std::thread> threads;
    for (char stream : {'>', '<', '!'}) {
      threads.emplace_back([&traffic, stream] {
        for (int i = 0; i < 2000; ++i) traffic(stream, std::string(100, stream));
      });
    }
    for (std::thread& t : threads) t.join();
  }
  int lines = 0;
  const std::string text = testsupport::ReadFile(GameLog::Path(dir.path(), 1, Role::kWhite));
  for (size_t at = text.find('\n') + 1, lf; (lf = text.find('\n', at)) != std::string::npos;
       at = lf + 1, ++lines) {
    const std::string line = text.substr(at, lf - at);
    std::string stream;
    ASSERT_TRUE(RE2::FullMatch(line, R"([0-9]+ ([<>!]) [<>!]{100})", &stream)) << line;
    EXPECT_EQ(line.substr(line.size() - 102), stream + " " + std::string(100, stream[0]));
  }
  EXPECT_EQ(lines, 6000);
}

TEST(GameLogTest, RefusesWhatItCannotOpen) {
  testsupport::TempDir dir("game-log");
  GameLog::Traffic traffic;
  const std::string path = GameLog::Path(dir.path(), 2, Role::kReferee);
  ASSERT_EQ(symlink((dir.path() + "/elsewhere").c_str(), path.c_str()), 0);
  const botwire::Error refused = GameLog(dir.path(), 2).Open(Role::kReferee, &traffic);
  EXPECT_EQ(refused.text(), "cannot open log " + path + ": too many levels of symbolic links");
  EXPECT_FALSE(traffic);
  EXPECT_EQ(GameLog(dir.path() + "/missing", 2).Open(Role::kBlack, &traffic).text(),
            "cannot open log " + dir.path() + "/missing/game-000002-black.log: no such file or "
            "directory");

  testsupport::WriteFile(dir.File("file"), "");
  EXPECT_EQ(MakeLogDir(dir.File("file") + "/sub").text(),
            "cannot create -log-dir " + dir.File("file") + "/sub: Not a directory");
  EXPECT_TRUE(MakeLogDir(dir.File("a/b")).ok());
}

}  // namespace
}  // namespace botwire::match::game
