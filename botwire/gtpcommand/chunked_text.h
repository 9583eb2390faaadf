// Text gathered piece by piece and taken whole once, without ever being
// held twice.
//
// A std::string that grows by appends copies itself into a block twice its
// size each time it is full, so at the moment of the last copy it holds up
// to twice its text. A ChunkedText keeps a small text in one string and a
// large one in fixed blocks mapped on their own; Take copies the blocks into
// one string of the exact size and unmaps each block as soon as it has been
// copied. Gathering and taking a text of n bytes never holds much more than
// n bytes and one block.
//
// Not thread-safe: one owner at a time. Not copyable (a copy would be the
// very doubling this avoids); movable.
#ifndef BOTWIRE_GTPCOMMAND_CHUNKED_TEXT_H_
#define BOTWIRE_GTPCOMMAND_CHUNKED_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace botwire::gtpcommand {

class ChunkedText {
 public:
  // A text of up to this many bytes stays in one plain string.
  static constexpr size_t kSmall = 64 * 1024;
  // The size of each mapped block beyond that.
  static constexpr size_t kBlock = 1024 * 1024;

  ChunkedText() = default;
  ChunkedText(ChunkedText&&) noexcept = default;
  ChunkedText& operator=(ChunkedText&&) noexcept = default;
  ChunkedText(const ChunkedText&) = delete;
  ChunkedText& operator=(const ChunkedText&) = delete;
  ~ChunkedText() = default;

  void Append(std::string_view piece);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The whole text; leaves this text empty.
  std::string Take();
  void Clear();

 private:
  // One block of kBlock bytes mapped with mmap, unmapped when it goes.
  class Block {
   public:
    Block();
    Block(Block&& other) noexcept;
    Block& operator=(Block&& other) noexcept;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block();
    char* data() const { return data_; }

   private:
    char* data_ = nullptr;
  };

  std::string small_;          // the first bytes, up to kSmall
  std::vector<Block> blocks_;  // the rest; all but the last are full
  size_t used_ = 0;            // bytes used in the last block
  size_t size_ = 0;            // small_ plus every block's bytes
};

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_CHUNKED_TEXT_H_
