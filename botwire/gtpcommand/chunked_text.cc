/*
 * Gathers bytes in one small string until that is full, then in mapped blocks, and joins them in
 * that order when the text is taken. Once a block exists the small string gets no more bytes until
 * Take or Clear, which keeps the pieces in sequence.
 */
#include "botwire/gtpcommand/chunked_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace botwire::gtpcommand {

ChunkedText::Block::Block() {
  // Faulted in by the one call: a block is filled from its start, and a
  // fault per page costs far more.
  void* p = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();  // as operator new would
  data_ = static_cast<char*>(p);
}

// The source is left null, so each mapping has one owner and is unmapped once, also when the
// vector moves its blocks to grow.
ChunkedText::Block::Block(Block&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}

ChunkedText::Block& ChunkedText::Block::operator=(Block&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, kBlock);
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

ChunkedText::Block::~Block() {
  if (data_ != nullptr) munmap(data_, kBlock);
}

void ChunkedText::Append(std::string_view piece) {
  size_ += piece.size();
  if (blocks_.empty()) {
    // With 65000 bytes held, room is 536: a piece of 1000 leaves 536 here and 464 for the first
    // block.
    size_t room = kSmall - std::min(kSmall, small_.size());
    size_t n = std::min(room, piece.size());
    small_.append(piece.substr(0, n));
    piece.remove_prefix(n);
  }
  while (!piece.empty()) {
    if (blocks_.empty() || used_ == kBlock) {
      blocks_.emplace_back();
      used_ = 0;
    }
    size_t n = std::min(kBlock - used_, piece.size());
    std::memcpy(blocks_.back().data() + used_, piece.data(), n);
    used_ += n;
    piece.remove_prefix(n);
  }
}

std::string ChunkedText::Take() {
  if (blocks_.empty()) {
    size_ = 0;
    return std::exchange(small_, std::string());
  }
  std::string text;
  text.reserve(size_);
  text.append(small_);
  small_ = std::string();
  for (size_t i = 0; i < blocks_.size(); ++i) {
    // Only the last block can be partly filled; used_ counts its bytes.
    size_t n = i + 1 == blocks_.size() ? used_ : kBlock;
    text.append(blocks_[i].data(), n);
    Block copied = std::move(blocks_[i]);  // unmapped here, at once
  }
  blocks_.clear();
  used_ = 0;
  size_ = 0;
  return text;
}

void ChunkedText::Clear() {
  small_.clear();
  blocks_.clear();
  used_ = 0;
  size_ = 0;
}

}  // namespace botwire::gtpcommand
