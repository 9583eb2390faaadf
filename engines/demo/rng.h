// A small, fast pseudo-random generator (SplitMix64) with a fixed output
// for a given seed on every platform, so that a seeded engine replays the
// same games. A value type; one thread at a time.
#ifndef ENGINES_DEMO_RNG_H_
#define ENGINES_DEMO_RNG_H_

#include <cstdint>

namespace engines::demo {

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // A value in 0..bound-1; `bound` must be positive. The tiny bias of the
  // multiply-shift reduction does not matter for playouts.
  uint32_t Below(uint32_t bound) {
    return static_cast<uint32_t>(((Next() >> 32) * bound) >> 32);
  }

 private:
  uint64_t state_;
};

}  // namespace engines::demo

#endif  // ENGINES_DEMO_RNG_H_
