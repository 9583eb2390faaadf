#include "botwire/match/game/move_times.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "base/fdio.h"
#include "base/file_grow.h"

namespace botwire::match::game {
namespace {

// The descriptor, or -1 without the variable or when it cannot be opened.
// Kept open until the process ends.
int MoveTimesFile() {
  static const int fd = [] {
    const char* path = getenv("BOTWIRE_MATCH_MOVE_TIMES");
    if (path == nullptr || *path == '\0') return -1;
    botwire::UniqueFd opened;
    if (!botwire::OpenGrowingFile(path, botwire::GrowMode::kAppend, &opened).ok()) return -1;
    return opened.release();
  }();
  return fd;
}

}  // namespace

void NoteMoveTime(pid_t engine, std::chrono::nanoseconds measured) {
  const int fd = MoveTimesFile();
  if (fd < 0) return;
  char line[64];
  const int n = snprintf(line, sizeof line, "%ld %lld\n", static_cast<long>(engine),
                         static_cast<long long>(measured.count()));
  if (n <= 0 || static_cast<size_t>(n) >= sizeof line) return;
  // One write: O_APPEND keeps it whole beside the other games' lines.
  (void)!write(fd, line, static_cast<size_t>(n));
}

}  // namespace botwire::match::game
