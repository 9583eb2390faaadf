// Many short games in a row: nothing the link makes may outlive its engine.
#include <set>
#include <string>

#include "botwire/gtpcommand.h"
#include "botwire/gtpcommand/tasks.h"
#include "botwire/gtpcommand/test_support.h"
#include "gtest/gtest.h"

namespace botwire {
namespace {

using gtpcommand::testing::kEngine;

TEST(SoakTest, TasksDescriptorsAndChildrenDoNotAccumulate) {
  const std::set<int> fds_before = gtpcommand::testing::OpenFds();
  ASSERT_EQ(gtpcommand::LiveTasks(), 1);
  ASSERT_EQ(gtpcommand::testing::CountChildren(), 0);
  constexpr int kGames = 300;
  int answered = 0;
  for (int game = 0; game < kGames; ++game) {
    std::shared_ptr<gtpcommand::CMDClient> client;
    // Every third engine ends by itself in the middle of its game.
    std::string line = kEngine + " analysis=none pause=0" +
                       (game % 3 == 2 ? " exit=genmove:2:1" : "");
    Error err = gtpcommand::NewCMDClientString(line, &client);
    ASSERT_TRUE(err.ok()) << err.text();
    std::shared_ptr<GTPCommand> g;
    err = NewGTPCommand(client, &g);
    ASSERT_TRUE(err.ok()) << err.text();
    gtpcommand::Result r;
    (void)g->ClearBoard(&r);  // sent for its effect, as the driver sends it
    for (const char* color : {"b", "w", "b"}) {
      if (g->GenMove(color, &r).ok()) ++answered;
    }
    client->Close();
  }
  gtpcommand::WaitLiveTasks(1);
  EXPECT_EQ(answered, kGames * 3 - kGames / 3 * 2);
  EXPECT_EQ(gtpcommand::testing::OpenFds(), fds_before);
  EXPECT_EQ(gtpcommand::testing::CountChildren(), 0);
}

}  // namespace
}  // namespace botwire
