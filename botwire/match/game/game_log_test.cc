#include "botwire/match/game/game_log.h"

#include <sys/stat.h>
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

TEST(GameLogTest, NamesComeFromTheRunTheGameAndTheRole) {
  EXPECT_EQ(GameLog::Path("d", "R", 7, Role::kBlack), "d/R-game-000007-black.log");
  EXPECT_EQ(GameLog::Path("d/", "R", 123456, Role::kWhite), "d/R-game-123456-white.log");
  EXPECT_EQ(GameLog::Path("d", "", 1234567, Role::kReferee), "d/game-1234567-referee.log");
  // The run's name: the identity, the start and the process; one for the
  // whole run.
  const std::string run = LogRunName("a1b2c3d4");
  EXPECT_TRUE(RE2::FullMatch(run, "a1b2c3d4-20[0-9]{6}T[0-9]{6}Z-" + std::to_string(getpid())))
      << run;
  EXPECT_EQ(LogRunName("a1b2c3d4"), run);
}

TEST(GameLogTest, EveryLineWithItsStreamAndTimeAndNothingLost) {
  testsupport::TempDir dir("game-log");
  const auto start = std::chrono::steady_clock::now() - std::chrono::milliseconds(250);
  GameLog log(dir.path(), "R", 3, start);
  const std::string path = GameLog::Path(dir.path(), "R", 3, Role::kBlack);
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
  EXPECT_EQ(Masked(path), "# game 3 black, started Z\n"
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
  GameLog log(dir.path(), "R", 1);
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
  const std::string text = testsupport::ReadFile(GameLog::Path(dir.path(), "R", 1, Role::kWhite));
  for (size_t at = text.find('\n') + 1, lf; (lf = text.find('\n', at)) != std::string::npos;
       at = lf + 1, ++lines) {
    const std::string line = text.substr(at, lf - at);
    std::string stream;
    ASSERT_TRUE(RE2::FullMatch(line, R"([0-9]+ ([<>!]) [<>!]{100})", &stream)) << line;
    EXPECT_EQ(line.substr(line.size() - 102), stream + " " + std::string(100, stream[0]));
  }
  EXPECT_EQ(lines, 6000);
}

// A log is a new file: a link, a FIFO or an earlier run's log at its name
// is refused and left as it was.
TEST(GameLogTest, RefusesWhatItCannotMake) {
  testsupport::TempDir dir("game-log");
  testsupport::WriteFile(dir.File("victim"), "keep");
  const std::string link = GameLog::Path(dir.path(), "R", 1, Role::kBlack);
  const std::string fifo = GameLog::Path(dir.path(), "R", 1, Role::kWhite);
  const std::string earlier = GameLog::Path(dir.path(), "R", 1, Role::kReferee);
  ASSERT_EQ(symlink(dir.File("victim").c_str(), link.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  testsupport::WriteFile(earlier, "an earlier run\n");
  const struct {
    Role role;
    std::string path, text;
  } cases[] = {
      {Role::kBlack, link, "is a symbolic link"},
      {Role::kWhite, fifo, "is a FIFO"},
      {Role::kReferee, earlier, "file exists"},
  };
  for (const auto& c : cases) {
    GameLog::Traffic traffic;
    EXPECT_EQ(GameLog(dir.path(), "R", 1).Open(c.role, &traffic).text(),
              "cannot open log " + c.path + ": " + c.text);
    EXPECT_FALSE(traffic);
  }
  EXPECT_EQ(testsupport::ReadFile(dir.File("victim")), "keep");
  EXPECT_EQ(testsupport::ReadFile(earlier), "an earlier run\n");
  GameLog::Traffic traffic;
  EXPECT_EQ(GameLog(dir.path() + "/missing", "R", 2).Open(Role::kBlack, &traffic).text(),
            "cannot open log " + dir.path() + "/missing/R-game-000002-black.log: no such file or "
            "directory");

  testsupport::WriteFile(dir.File("file"), "");
  EXPECT_EQ(MakeLogDir(dir.File("file") + "/sub").text(),
            "cannot create -log-dir " + dir.File("file") + "/sub: Not a directory");
  EXPECT_TRUE(MakeLogDir(dir.File("a/b")).ok());
}

// Past its cap a log takes no more lines, whatever their stream or size,
// and says once where it was cut.
TEST(GameLogTest, ALogIsCutAtItsCap) {
  testsupport::TempDir dir("game-log");
  constexpr size_t kCap = 4 << 10;
  const std::string path = GameLog::Path(dir.path(), "R", 1, Role::kBlack);
  size_t kept_lines = 0;
  {
    GameLog::Traffic traffic;
    ASSERT_TRUE(GameLog(dir.path(), "R", 1, std::chrono::steady_clock::now(), kCap)
                    .Open(Role::kBlack, &traffic)
                    .ok());
    for (int i = 0; i < 100; ++i) traffic("<>!"[i % 3], std::string(90, 'a' + i % 26));
    traffic('!', std::string(40000, 'x'));  // more than the buffer and the cap
    traffic('>', "quit");
  }
  const std::string text = testsupport::ReadFile(path);
  const std::string cut = "# log cut at 4 KiB: later lines are not kept\n";
  ASSERT_GT(text.size(), cut.size());
  EXPECT_EQ(text.substr(text.size() - cut.size()), cut);
  EXPECT_LE(text.size() - cut.size(), kCap);
  EXPECT_GT(text.size() - cut.size(), kCap - 100) << "every line that fits is kept";
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) ++kept_lines;
  EXPECT_EQ(text.find("quit"), std::string::npos);
  EXPECT_EQ(text.find(cut), text.size() - cut.size()) << "said once";
  EXPECT_LT(kept_lines, 100u);
}

}  // namespace
}  // namespace botwire::match::game
