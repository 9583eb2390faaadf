/*
 * Checks a new record's defaults, the main-line walk and node pointers after a record is moved.
 * The walk tests compare the output of `Walk`, which pairs each visited node with its step, so one
 * comparison covers identity, order and stopping point. Trees are built by hand; no SGF text is
 * parsed.
 */
#include "stonerec/kifu.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "stonerec/constants.h"

namespace stonerec {
namespace {

TEST(KifuTest, NewKifuDefaults) {
  Kifu kifu = NewKifu("(;)");
  ASSERT_NE(kifu.Root, nullptr);
  EXPECT_TRUE(kifu.Root->Childrens.empty());
  EXPECT_EQ(kifu.Size, 19);
  EXPECT_EQ(kifu.Handicap, 0);
  EXPECT_EQ(kifu.Komi, 7.5);
  EXPECT_EQ(kifu.CurColor, 1);
  EXPECT_EQ(kifu.SgfStr, "(;)");
  EXPECT_EQ(kifu.NodeCount, 0);
  EXPECT_EQ(kifu.CurPos.Size, 0);
  EXPECT_TRUE(kifu.CurPos.Schema.empty());
  EXPECT_EQ(kifu.CurPath, 0);
  EXPECT_EQ(kifu.CurNode, nullptr);
  EXPECT_FALSE(kifu.IsKo);
  EXPECT_FALSE(kifu.DoublePass);
}

// The nodes `EachNode` visits, with their step numbers, until `stop_at`.
std::vector<std::pair<Node*, int64_t>> Walk(const Kifu& kifu,
                                            int64_t stop_at = -1) {
  std::vector<std::pair<Node*, int64_t>> seen;
  kifu.EachNode([&](Node* node, int64_t step) {
    seen.emplace_back(node, step);
    // Steps start at 0, so the default -1 never matches and the walk runs to its end.
    return step == stop_at;
  });
  return seen;
}

TEST(KifuTest, EachNodeOnABareRootVisitsItOnce) {
  Kifu kifu = NewKifu("");
  Node stone;
  stone.C = Black;
  // The stone goes into `Steup`, not `Childrens`, so the walk must not visit it.
  kifu.Root->AddSetup(std::move(stone));
  using Seen = std::vector<std::pair<Node*, int64_t>>;
  EXPECT_EQ(Walk(kifu), (Seen{{kifu.Root.get(), 0}}));
}

TEST(KifuTest, EachNodeFollowsFirstChildrenOnly) {
  Kifu kifu = NewKifu("");
  Node* a = kifu.Root->AppendChild();
  Node* b = kifu.Root->AppendChild();
  Node* a1 = a->AppendChild();
  b->AppendChild();
  // Index 1 is b, yet the walk must still take a: GetChild ignores LastSelect.
  kifu.Root->LastSelect = 1;
  using Seen = std::vector<std::pair<Node*, int64_t>>;
  EXPECT_EQ(Walk(kifu), (Seen{{kifu.Root.get(), 0}, {a, 1}, {a1, 2}}));
  // A true answer ends the walk although the node has children.
  EXPECT_EQ(Walk(kifu, 1), (Seen{{kifu.Root.get(), 0}, {a, 1}}));
  EXPECT_EQ(Walk(kifu, 0), (Seen{{kifu.Root.get(), 0}}));
}

TEST(KifuTest, MovingARecordKeepsItsNodes) {
  Kifu kifu = NewKifu("x");
  Node* child = kifu.Root->AppendChild();
  kifu.CurNode = child;
  // Only ownership of the root passes over; the nodes keep their heap addresses.
  Kifu moved = std::move(kifu);
  EXPECT_EQ(moved.CurNode, child);
  EXPECT_EQ(moved.Root->GetChild(), child);
  EXPECT_EQ(child->Parent, moved.Root.get());
}

TEST(KifuTest, EachNodeWalksAMillionNodes) {
  Kifu kifu = NewKifu("");
  Node* tip = kifu.Root.get();
  for (int i = 0; i < 1000000; ++i) tip = tip->AppendChild();
  int64_t last = -1;
  kifu.EachNode([&](Node*, int64_t step) {
    last = step;
    return false;
  });
  // The root is step 0, so the millionth appended node is step 1000000.
  EXPECT_EQ(last, 1000000);
}

}  // namespace
}  // namespace stonerec
