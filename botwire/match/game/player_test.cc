// A player against the test engine: what it keeps of the engine's standard
// error.
#include "botwire/match/game/player.h"

#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "gtest/gtest.h"

namespace botwire::match::game {
namespace {

const std::string kEngine = TESTENGINE_PATH;

// The standard-error lines a traffic callback saw; shared with it, since
// a reader of the link may hand over a line while the player ends.
struct SeenLines {
  Mutex mu;
  std::vector<std::string> lines GUARDED_BY(mu);
};

TEST(PlayerTest, ALongLineIsCutAndTheCutNoted) {
  auto seen = std::make_shared<SeenLines>();
  SessionOptions options;
  options.traffic = [seen](char stream, std::string_view line) {
    if (stream != '!') return;
    MutexLock lock(&seen->mu);
    seen->lines.emplace_back(line);
  };
  supervise::LiveEngines live;
  std::unique_ptr<Player> player;
  // A line of standard error far beyond the limit, without a candidate in
  // its first bytes, then the analysis.
  const int64_t huge = 4 * static_cast<int64_t>(Player::kMaxEngineLine) + 5;
  ASSERT_TRUE(
      supervise::RunToEnd(
          Player::Start(kEngine + " lines=1 hugeerr:genmove=" + std::to_string(huge), options, 19,
                        GameTiming{}, &live, supervise::ThreadLinks(), &player))
          .ok());
  const Reply reply = supervise::RunToEnd(player->GenMove(1)).reply;
  EXPECT_EQ(reply.Status, ReplyStatus::kOk) << reply.Text;
  EXPECT_EQ(player->MoveComment(), "best Q16: 1234 visits, win rate 52.97%");
  EXPECT_LE(reply.ErrOut.size(), Player::kErrKeepBytes + 64);
  supervise::RunToEnd(player->End());

  MutexLock lock(&seen->mu);
  ASSERT_EQ(seen->lines.size(), 3u);
  EXPECT_EQ(seen->lines[0], std::string(Player::kMaxEngineLine, 'e'));
  EXPECT_EQ(seen->lines[1], "[line cut at 16384 bytes]");
  EXPECT_TRUE(seen->lines[2].starts_with(" Q16 ->    1234")) << seen->lines[2];
}

}  // namespace
}  // namespace botwire::match::game
