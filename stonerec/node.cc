#include "stonerec/node.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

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

// Each thread keeps up to kKeptBlocks freed node blocks for its next
// nodes, and as many child lists of freed nodes (with their buffers) for
// the next nodes that get children. A record's nodes are made and freed in
// bulk, hundreds at a time, and nearly every node has one child list; the
// allocator's own per-thread cache keeps only a few blocks of a size, and
// beyond it every node costs two slow allocations and two slow frees.
// Builds with AddressSanitizer skip both caches so that it still sees
// every use after free.
#if defined(__SANITIZE_ADDRESS__)
#define STONEREC_KEEP_NODE_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STONEREC_KEEP_NODE_BLOCKS 0
#endif
#endif
#ifndef STONEREC_KEEP_NODE_BLOCKS
#define STONEREC_KEEP_NODE_BLOCKS 1
#endif

using ChildList = std::vector<std::unique_ptr<Node>>;

#if STONEREC_KEEP_NODE_BLOCKS
constexpr size_t kKeptBlocks = 4096;
// Only small lists are kept, so that the cache stays small whatever the
// records were (a node with a million children leaves no 8 MB buffer
// behind).
constexpr size_t kKeptListCapacity = 4;

struct KeptBlock {
  KeptBlock* next;
};

// Everything goes back to the allocator when the thread ends.
struct NodeCache {
  KeptBlock* head = nullptr;
  size_t count = 0;
  // Lists holding only null entries, each with a capacity from 1 to
  // kKeptListCapacity; at most kKeptBlocks of them.
  std::vector<ChildList> lists;
  ~NodeCache();
};

// Set once this thread's cache is destroyed; constant-initialised and
// trivially destructible, so it may be read at any point of thread exit.
thread_local bool cache_gone = false;
thread_local NodeCache cache;

NodeCache::~NodeCache() {
  cache_gone = true;
  while (head != nullptr) {
    KeptBlock* block = head;
    head = block->next;
    ::operator delete(static_cast<void*>(block));
  }
  count = 0;
}
#endif

// Gives `list` (without a buffer) a kept buffer when there is one.
// Otherwise leaves it as it is and its first push_back allocates. May
// throw std::bad_alloc.
void TakeKeptList([[maybe_unused]] ChildList& list) {
#if STONEREC_KEEP_NODE_BLOCKS
  if (cache_gone) return;
  if (cache.lists.empty()) {
    // Room for the lists that this thread's nodes leave behind, made here
    // once, so that KeepList, which runs in destructors, never allocates.
    if (cache.lists.capacity() == 0) cache.lists.reserve(kKeptBlocks);
    return;
  }
  list.swap(cache.lists.back());
  cache.lists.pop_back();
  list.clear();
#endif
}

// Keeps the buffer of `list`, whose entries must all be null, when it is
// small and there is room (never allocating), and leaves `list` without a
// buffer. Otherwise leaves it as it is. The null entries stay until the
// buffer is taken again: clearing the list just before it is moved would
// make the move wait for the clear's store to reach the cache (the move
// reads the list's pointers with one wider load), which cost more than
// all the rest of the destruction.
void KeepList([[maybe_unused]] ChildList& list) {
#if STONEREC_KEEP_NODE_BLOCKS
  const size_t capacity = list.capacity();
  if (capacity == 0 || capacity > kKeptListCapacity || cache_gone ||
      cache.lists.size() == cache.lists.capacity()) {
    return;
  }
  cache.lists.push_back(std::move(list));
#endif
}

}  // namespace

// Neither is inlined: GCC then sees each pointer freed by the function
// that matches the one that allocated it.
[[gnu::noinline]] void* Node::operator new(size_t size) {
#if STONEREC_KEEP_NODE_BLOCKS
  if (size == sizeof(Node) && !cache_gone && cache.head != nullptr) {
    KeptBlock* block = cache.head;
    cache.head = block->next;
    --cache.count;
    block->~KeptBlock();
    return block;
  }
#endif
  return ::operator new(size);
}

[[gnu::noinline]] void Node::operator delete(void* pointer,
                                             [[maybe_unused]] size_t size) {
#if STONEREC_KEEP_NODE_BLOCKS
  if (size == sizeof(Node) && !cache_gone && cache.count < kKeptBlocks) {
    cache.head = new (pointer) KeptBlock{cache.head};
    ++cache.count;
    return;
  }
#endif
  ::operator delete(pointer);
}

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
  // Most nodes come here without a list: the loop below took it.
  if (Childrens.capacity() == 0) return;
  // Detach the whole subtree into one list, one node at a time, so that
  // every node is destroyed with no children left: the stack stays flat
  // whatever the depth.
  ChildList pending = std::move(Childrens);
  while (!pending.empty()) {
    std::unique_ptr<Node> node = std::move(pending.back());
    pending.pop_back();
    if (node == nullptr) continue;
    for (auto& child : node->Childrens) pending.push_back(std::move(child));
    // Only null entries are left; a list that is not kept goes with the
    // node, through the loop above in its own destructor.
    KeepList(node->Childrens);
  }
  KeepList(pending);
}

Node* Node::AppendChild() {
  if (Childrens.capacity() == 0) TakeKeptList(Childrens);
  Childrens.push_back(NewNode());
  Node* child = Childrens.back().get();
  child->Parent = this;
  return child;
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

// Default-initialised: the member initialisers set every field, and the
// zero-fill that make_unique's value-initialisation adds first costs more
// than the rest of the construction.
std::unique_ptr<Node> NewNode() { return std::unique_ptr<Node>(new Node); }

}  // namespace stonerec
