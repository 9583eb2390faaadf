/*
 * Creates records with a root and walks their first-child line iteratively.
 */
#include "stonerec/kifu.h"

#include <utility>

namespace stonerec {

void Kifu::EachNode(const std::function<bool(Node*, int64_t)>& visit) const {
  Node* node = Root.get();
  int64_t step = 0;
  while (node != nullptr) {
    if (visit(node, step)) return;
    // Read after the visit, so a child that `visit` appends is walked too.
    node = node->GetChild();
    ++step;
  }
}

Kifu NewKifu(std::string sgf) {
  Kifu kifu;
  kifu.Root = NewNode();
  kifu.SgfStr = std::move(sgf);
  return kifu;
}

}  // namespace stonerec
