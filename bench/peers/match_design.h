// The two designs of the match program the benchmarks run side by side:
// the default (a few event-loop threads for all games) and the old one (a
// thread per game over blocking sessions), which the match keeps for one
// release behind BOTWIRE_MATCH_DESIGN=threads. A row of the old design
// ends with " (old design)".
//
// Header only; everything here runs on the calling thread, and ScopedEnv
// changes the process's environment, so it is for single-threaded
// benchmarks only.
#ifndef BENCH_PEERS_MATCH_DESIGN_H_
#define BENCH_PEERS_MATCH_DESIGN_H_

#include <stdlib.h>

#include <optional>
#include <string>

namespace bench::peers {

struct MatchDesign {
  const char* env;    // the value of BOTWIRE_MATCH_DESIGN; null: unset
  const char* label;  // what its rows' figures end with
};
inline constexpr MatchDesign kMatchDesigns[] = {{nullptr, ""}, {"threads", " (old design)"}};

// Sets an environment variable (or removes it, for a null value) for the
// programs started while it lives, and puts back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The match's design for the programs started while it lives.
class ScopedDesign {
 public:
  explicit ScopedDesign(const MatchDesign& design) : env_("BOTWIRE_MATCH_DESIGN", design.env) {}

 private:
  ScopedEnv env_;
};

}  // namespace bench::peers

#endif  // BENCH_PEERS_MATCH_DESIGN_H_
