#include "botwire/match/open_files.h"

#include <sys/resource.h>

#include <string>

namespace botwire::match {

int64_t OpenFilesNeeded(const MatchOptions& options) {
  const int64_t per_engine = kFilesPerEngine + (options.log_dir.empty() ? 0 : 1);
  const int64_t engines = options.referee.empty() ? 2 : 3;
  // -threads is at most 256: no overflow.
  return options.threads * engines * per_engine + kFilesOfTheMatch;
}

botwire::Error RaiseOpenFileLimit(const MatchOptions& options) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return botwire::Error();  // nothing to compare
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // An unlimited hard limit may be more than the kernel takes; the soft
    // limit then stays.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const int64_t needed = OpenFilesNeeded(options);
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= static_cast<rlim_t>(needed)) {
    return botwire::Error();
  }
  return botwire::Error::Failure("-threads " + std::to_string(options.threads) + " needs " +
                                 std::to_string(needed) + " open files; the limit is " +
                                 std::to_string(static_cast<uint64_t>(limit.rlim_cur)));
}

}  // namespace botwire::match
