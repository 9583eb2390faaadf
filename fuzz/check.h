// Invariant checks for the fuzz targets.
//
// FUZZ_CHECK(cond) prints the failed condition and where it stands, then
// aborts, which libFuzzer reports as a crash and keeps the input that caused
// it. Unlike assert it is never compiled out. Any thread may use it.
#ifndef FUZZ_CHECK_H_
#define FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "textutil/quote.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

// Prints `label` and `text` quoted, to show the values that broke a check.
inline void Show(const char* label, std::string_view text) {
  std::fprintf(stderr, "%s: %s\n", label, textutil::Quote(text).c_str());
}

}  // namespace fuzz

#define FUZZ_CHECK(cond)                                  \
  do {                                                    \
    if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, #cond); \
  } while (0)

#endif  // FUZZ_CHECK_H_
