// A game record: the tree of nodes read from an SGF text, the game
// information and a board position.
//
// A Kifu owns its tree through `Root`; `CurNode` points into that tree and
// owns nothing. Records are move-only (a copy would have to duplicate the
// tree); moving one keeps every node where it is, so node pointers taken
// before the move stay valid. One thread at a time may use a record.
#ifndef STONEREC_KIFU_H_
#define STONEREC_KIFU_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "stonerec/node.h"
#include "stonerec/postion.h"

namespace stonerec {

struct Kifu {
  std::unique_ptr<Node> Root;  // never null in a record from NewKifu
  int64_t Size = 19;           // board lines in each direction
  int64_t Handicap = 0;
  double Komi = 7.5;
  int64_t CurColor = 1;
  std::string SgfStr;          // the text the record was made from
  int64_t NodeCount = 0;       // moves read, passes included
  Position CurPos;             // empty until a reader sets it
  int64_t CurPath = 0;
  Node* CurNode = nullptr;     // a node of this record's tree, or none
  bool IsKo = false;
  Node liberty;
  bool DoublePass = false;

  Kifu() = default;
  Kifu(const Kifu&) = delete;
  Kifu& operator=(const Kifu&) = delete;
  Kifu(Kifu&&) noexcept = default;
  Kifu& operator=(Kifu&&) noexcept = default;

  // Walks the main line: calls `visit` with Root and 0, then with each
  // first child and the count of steps from the root, until a node without
  // children has been visited or `visit` returns true. Never enters a
  // second or later child. Iterative; changes nothing itself. `visit` may
  // change the nodes it is given but must not destroy the node it is
  // called with or that node's first child. Does nothing without a Root.
  void EachNode(const std::function<bool(Node*, int64_t)>& visit) const;
};

// A record with a new root node, SgfStr `sgf` and the defaults above.
Kifu NewKifu(std::string sgf);

}  // namespace stonerec

#endif  // STONEREC_KIFU_H_
