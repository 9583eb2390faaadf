#include "stonerec/node.h"

#include <utility>

#include "stonerec/constants.h"

namespace stonerec {

namespace {

// Points the direct children of `node` at it; their own children already
// point at them, and those do not move.
void Reparent(Node* node) {
  for (auto& child : node->Childrens) {
    if (child != nullptr) child->Parent = node;
  }
}

}  // namespace

void Node::TakeFrom(Node& other) {
  X = other.X;
  Y = other.Y;
  C = other.C;
  Comment = std::move(other.Comment);
  other.Comment.clear();
  Parent = other.Parent;
  Childrens = std::move(other.Childrens);
  other.Childrens.clear();
  Steup = std::move(other.Steup);
  other.Steup.clear();
  LastSelect = other.LastSelect;
  Info = std::move(other.Info);
  other.Info.clear();
  Reparent(this);
}

Node::Node(Node&& other) noexcept { TakeFrom(other); }

Node& Node::operator=(Node&& other) noexcept {
  if (this == &other) return *this;
  // `other` may live inside this node's own subtree, so it is taken over
  // before the old subtree is destroyed.
  Node taken(std::move(other));
  Node old(std::move(*this));
  TakeFrom(taken);
  return *this;
}

Node::~Node() {
  // Detach the whole subtree into one list, one node at a time, so that
  // every node is destroyed with no children left: the stack stays flat
  // whatever the depth.
  std::vector<std::unique_ptr<Node>> pending = std::move(Childrens);
  while (!pending.empty()) {
    std::unique_ptr<Node> node = std::move(pending.back());
    pending.pop_back();
    if (node == nullptr) continue;
    for (auto& child : node->Childrens) pending.push_back(std::move(child));
    node->Childrens.clear();
  }
}

Node* Node::AppendChild() {
  auto child = NewNode();
  child->Parent = this;
  Childrens.push_back(std::move(child));
  return Childrens.back().get();
}

void Node::AddSetup(Node stone) { Steup.push_back(std::move(stone)); }

Node* Node::GetChild() const {
  return Childrens.empty() ? nullptr : Childrens.front().get();
}

std::string_view Node::GetColor() const {
  if (C == Black) return "B";
  if (C == White) return "W";
  return "";
}

std::unique_ptr<Node> NewNode() { return std::make_unique<Node>(); }

}  // namespace stonerec
