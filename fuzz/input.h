// Reads a fuzz input from the front: fixed-width numbers first, then the
// rest as text. A short input reads as zeros past its end, so every input
// is valid. Seeds are easy to write by hand: an int64 is 8 bytes, little
// endian. One Reader per input; not thread-safe.
#ifndef FUZZ_INPUT_H_
#define FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

class Reader {
 public:
  // `data` must outlive the reader and the views it gives.
  Reader(const uint8_t* data, size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  uint8_t Byte() {
    if (rest_.empty()) return 0;
    const uint8_t b = static_cast<uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    return b;
  }

  int64_t Int64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{Byte()} << (8 * i);
    return static_cast<int64_t>(v);
  }

  // A value in [lo, hi] (lo <= hi) from the next 8 bytes.
  int64_t InRange(int64_t lo, int64_t hi) {
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
    uint64_t v = static_cast<uint64_t>(Int64());
    if (span != UINT64_MAX) v %= span + 1;
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + v);
  }

  // Whatever has not been read.
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace fuzz

#endif  // FUZZ_INPUT_H_
