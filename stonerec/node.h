// One node of a game record tree.
//
// A node holds at most one move (X, Y, C), the set-up stones placed in it,
// its comment and its other properties. It owns its children and its set-up
// stones; `Parent` is a back reference that owns nothing.
//
// Nodes are move-only: a node owns its subtree, so a copy would have to
// duplicate the whole of it. Moving a node re-points its direct children's
// `Parent` at the new place. Destruction is iterative, so a chain of a
// million first children does not exhaust the stack. Set-up stones are
// leaves: the library never gives them children or set-up stones of their
// own (a caller that nests `Steup` lists deeply gets recursive destruction).
//
// A node is not safe for concurrent use: one thread at a time may read or
// change a tree.
#ifndef STONEREC_NODE_H_
#define STONEREC_NODE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace stonerec {

struct Node {
  // The move: column and row from the top-left, both from 0; (-1, -1) is a
  // pass. All three are 0 when the node holds no move.
  int64_t X = 0, Y = 0;
  int64_t C = 0;  // Black, White, or 0 for no move
  std::string Comment;
  Node* Parent = nullptr;  // none for the root and for set-up stones
  // Children in the order added: the first continues the main line, each
  // later one starts a variation. Never holds a null pointer when filled by
  // AppendChild.
  std::vector<std::unique_ptr<Node>> Childrens;
  std::vector<Node> Steup;  // set-up stones, each with only X, Y and C
  int64_t LastSelect = 0;   // a child index; nothing here changes it
  // Other properties: identifier to its values, in the order written.
  std::map<std::string, std::vector<std::string>> Info;

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  Node(Node&& other) noexcept;
  Node& operator=(Node&& other) noexcept;
  ~Node();

  // Nodes made with `new` (as NewNode and AppendChild make them) come from
  // a per-thread cache of freed node blocks, at most 4096 blocks (under
  // 1 MiB) per thread, given back when the thread ends. A node may be
  // freed on any thread. Likewise a destroyed node leaves the buffer of
  // its `Childrens` (when it held at most 4 entries) to the next node of
  // its thread that gets a child, up to 4096 buffers per thread (room for
  // them, 96 KiB, is made at the thread's first AppendChild). Builds with
  // AddressSanitizer keep neither, so that it sees every use after free.
  static void* operator new(size_t size);
  static void operator delete(void* pointer, size_t size);
  // Placement forms, which the two above would otherwise hide.
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}

  // Adds a new empty node at the end of `Childrens` with `Parent` this node
  // and returns it. The pointer stays valid as long as this node's tree
  // holds the child (later appends do not move it).
  Node* AppendChild();

  // Adds `stone` at the end of `Steup`. Its `Parent` stays as it is (none
  // for a fresh node).
  void AddSetup(Node stone);

  // The first child, whatever `LastSelect` holds; nullptr when there is
  // none. The child may be changed through the pointer, also when this
  // node is reached as const: a const node does not make its subtree
  // const.
  Node* GetChild() const;

  // "B" when C is Black, "W" when C is White, "" otherwise. The text is
  // static.
  std::string_view GetColor() const;

 private:
  // Moves every field of `other` here, leaving `other` empty, and points
  // the children at this node. This node must hold no children.
  void TakeFrom(Node& other);
};

// A new empty node, owned by the caller.
std::unique_ptr<Node> NewNode();

}  // namespace stonerec

#endif  // STONEREC_NODE_H_
