#include "botwire/supervise/engine_marker.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "testsupport/files.h"

namespace botwire::supervise {
namespace {

using namespace std::string_literals;

TEST(EngineMarkerTest, FindsTheFirstEntryThatBeginsWithThePrefix) {
  struct Case {
    std::string block;  // an environment block as /proc shows it
    int found;
    std::string value;
    bool cut;
  };
  const std::string M = "BOTWIRE_MATCH_ENGINE=";
  const Case cases[] = {
      {"A=1\0"s + M + "7.2\0B=2\0"s, 1, "7.2", false},
      {M + "7.2", 1, "7.2", false},  // the last entry without its NUL
      {"X" + M + "7.2\0"s, 0, "", false},  // only at an entry's start
      {"A=" + M + "7.2\0"s, 0, "", false},
      {M + "1.1\0"s + M + "2.2\0"s, 1, "1.1", false},  // the first, as getenv sees it
      {"BOTWIRE_MATCH_ENGINE\0=7.2\0"s, 0, "", false},
      {M + std::string(300, '9') + "\0"s, 1, std::string(15, '9'), true},
      {"", 0, "", false},
      // A block longer than one read, the entry across the boundary.
      {std::string(4090, 'x') + "\0"s + M + "3.4", 1, "3.4", false},
  };
  testsupport::TempDir dir("marker");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block.substr(0, 40));
    testsupport::WriteFile(dir.File("environ"), c.block);
    const int fd = open(dir.File("environ").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char value[16] = "unchanged";
    bool cut = false;
    EXPECT_EQ(FindEnvironEntry(fd, M.data(), M.size(), value, sizeof value, &cut), c.found);
    close(fd);
    if (c.found == 1) {
      EXPECT_EQ(std::string(value), c.value);
      EXPECT_EQ(cut, c.cut);
    }
  }
}

TEST(EngineMarkerTest, ThisProcessReadsAsUnmarkedAndTokensAreUnique) {
  std::string token;
  // The block is what the environment held at exec: the test program was
  // started without a marker.
  EXPECT_EQ(ReadMarker(getpid(), &token), MarkerRead::kUnmarked);
  EXPECT_EQ(ReadMarker(-1, &token), MarkerRead::kUnreadable);

  MarkerSource source;
  const std::string first = source.Next(), second = source.Next();
  EXPECT_EQ(first, std::to_string(getpid()) + ".1");
  EXPECT_EQ(second, std::to_string(getpid()) + ".2");
  EXPECT_TRUE(MarkerEntry(first).starts_with(MarkerEntryPrefixOfThisProcess()));
}

}  // namespace
}  // namespace botwire::supervise
