#include "stonerec/node.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "stonerec/constants.h"

namespace stonerec {
namespace {

TEST(NodeTest, NewNodeIsEmpty) {
  auto node = NewNode();
  EXPECT_EQ(node->X, 0);
  EXPECT_EQ(node->Y, 0);
  EXPECT_EQ(node->C, 0);
  EXPECT_TRUE(node->Comment.empty());
  EXPECT_EQ(node->Parent, nullptr);
  EXPECT_TRUE(node->Childrens.empty());
  EXPECT_TRUE(node->Steup.empty());
  EXPECT_EQ(node->LastSelect, 0);
  EXPECT_TRUE(node->Info.empty());
  EXPECT_EQ(node->GetChild(), nullptr);
}

TEST(NodeTest, ChildrenKeepTheirOrderAndTheFirstIsTheMainLine) {
  auto root = NewNode();
  Node* first = root->AppendChild();
  Node* second = root->AppendChild();
  ASSERT_EQ(root->Childrens.size(), 2u);
  EXPECT_EQ(root->Childrens[0].get(), first);
  EXPECT_EQ(root->Childrens[1].get(), second);
  EXPECT_EQ(first->Parent, root.get());
  EXPECT_EQ(second->Parent, root.get());

  root->LastSelect = 1;
  EXPECT_EQ(root->GetChild(), first);
  EXPECT_EQ(root->LastSelect, 1);
}

TEST(NodeTest, SetupStonesAreNotChildren) {
  auto root = NewNode();
  Node stone;
  stone.X = 3;
  stone.Y = 4;
  stone.C = White;
  root->AddSetup(std::move(stone));
  ASSERT_EQ(root->Steup.size(), 1u);
  EXPECT_TRUE(root->Childrens.empty());
  EXPECT_EQ(root->Steup[0].Parent, nullptr);
  EXPECT_EQ(root->Steup[0].X, 3);
  EXPECT_EQ(root->Steup[0].Y, 4);
  EXPECT_EQ(root->Steup[0].GetColor(), "W");
}

TEST(NodeTest, GetColor) {
  const struct {
    int64_t c;
    std::string_view want;
  } cases[] = {{Black, "B"}, {White, "W"}, {0, ""}, {2, ""}, {-2, ""}};
  for (const auto& tc : cases) {
    Node node;
    node.C = tc.c;
    EXPECT_EQ(node.GetColor(), tc.want) << tc.c;
  }
}

TEST(NodeTest, MovingANodeRepointsItsChildren) {
  Node a;
  Node* child = a.AppendChild();
  Node* grandchild = child->AppendChild();
  Node b(std::move(a));
  EXPECT_TRUE(a.Childrens.empty());
  ASSERT_EQ(b.GetChild(), child);
  EXPECT_EQ(child->Parent, &b);
  EXPECT_EQ(grandchild->Parent, child);

  Node c;
  c.AppendChild();
  c = std::move(b);
  EXPECT_EQ(c.GetChild(), child);
  EXPECT_EQ(child->Parent, &c);
}

TEST(NodeTest, AssigningADescendantToItsAncestorIsSafe) {
  Node root;
  Node* child = root.AppendChild();
  child->C = Black;
  child->AppendChild()->C = White;
  root = std::move(*child);  // `child` itself is destroyed on the way
  EXPECT_EQ(root.C, Black);
  ASSERT_NE(root.GetChild(), nullptr);
  EXPECT_EQ(root.GetChild()->C, White);
  EXPECT_EQ(root.GetChild()->Parent, &root);
}

TEST(NodeTest, ALongChainIsDestroyedWithoutRecursion) {
  auto root = NewNode();
  Node* tip = root.get();
  // Two children at every step; the chain goes on through the first and
  // the second in turn, so deep variations are covered too.
  for (int i = 0; i < 1000000; ++i) {
    Node* first = tip->AppendChild();
    Node* second = tip->AppendChild();
    tip = i % 2 == 0 ? first : second;
  }
  root.reset();
}

TEST(NodeTest, FreedChildListsComeBackEmpty) {
  // Trees whose nodes have from 1 to 9 children (lists of up to 4 entries
  // are kept for reuse, longer ones are freed), destroyed and built again:
  // every node must hold exactly the children appended to it.
  for (int round = 0; round < 3; ++round) {
    auto root = NewNode();
    std::vector<std::pair<Node*, size_t>> made;
    Node* tip = root.get();
    for (size_t width = 1; width <= 9; ++width) {
      Node* next = nullptr;
      for (size_t i = 0; i < width; ++i) {
        Node* child = tip->AppendChild();
        if (i == 0) next = child;
      }
      made.push_back({tip, width});
      // Two single children between wide nodes, so that kept lists of
      // several sizes are taken in turn.
      tip = next->AppendChild()->AppendChild();
    }
    for (const auto& [node, width] : made) {
      ASSERT_EQ(node->Childrens.size(), width) << "round " << round;
      for (const auto& child : node->Childrens) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->Parent, node);
      }
    }
  }
}

TEST(NodeTest, PlacementNewStillWorks) {
  alignas(Node) unsigned char storage[sizeof(Node)];
  Node* node = new (storage) Node;
  node->AppendChild()->AppendChild();
  node->~Node();
}

TEST(NodeTest, NodesMayBeFreedOnAnotherThread) {
  // Trees made on one thread and freed on another, and threads that end
  // while holding freed node blocks.
  std::vector<std::unique_ptr<Node>> trees(4);
  std::vector<std::thread> makers;
  for (auto& tree : trees) {
    makers.emplace_back([&tree] {
      tree = NewNode();
      Node* tip = tree.get();
      for (int i = 0; i < 10000; ++i) tip = tip->AppendChild();
      NewNode()->AppendChild()->AppendChild();
    });
  }
  for (auto& maker : makers) maker.join();
  std::thread freer([&trees] {
    for (auto& tree : trees) tree.reset();
  });
  freer.join();
  for (const auto& tree : trees) EXPECT_EQ(tree, nullptr);
}

}  // namespace
}  // namespace stonerec
