// The 64-bit FNV-1a hash, for the match's short fingerprints: its identity
// (results.h), a results line (kept_games.h) and a game's moves
// (records.h). Not for anything an adversary must not collide: a hostile
// file can make two different lines hash alike, and then only the tables
// it feeds are wrong.
#ifndef BOTWIRE_MATCH_RESULTS_FNV_H_
#define BOTWIRE_MATCH_RESULTS_FNV_H_

#include <cstdint>
#include <string_view>

namespace botwire::match::results {

inline constexpr uint64_t kFnvOffset = 14695981039346656037ull;
inline constexpr uint64_t kFnvPrime = 1099511628211ull;

// Continues `hash` over the bytes of `text`; start from kFnvOffset. Pure.
inline uint64_t Fnv1a(std::string_view text, uint64_t hash = kFnvOffset) {
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

}  // namespace botwire::match::results

#endif  // BOTWIRE_MATCH_RESULTS_FNV_H_
