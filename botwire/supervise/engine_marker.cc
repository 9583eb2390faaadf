#include "botwire/supervise/engine_marker.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace botwire::supervise {

std::string MarkerSource::Next() {
  return std::to_string(getpid()) + "." + std::to_string(next_.fetch_add(1));
}

std::string MarkerEntry(std::string_view token) {
  std::string entry(kMarkerVariable);
  entry += '=';
  entry.append(token);
  return entry;
}

std::string MarkerEntryPrefixOfThisProcess() { return MarkerEntry(std::to_string(getpid()) + "."); }

int FindEnvironEntry(int fd, const char* prefix, size_t prefix_size, char* value,
                     size_t value_size, bool* cut) {
  // The entry being read: how much of the prefix it has matched so far, and
  // whether it still can; once the whole prefix matched, the rest is the
  // value.
  size_t matched = 0;
  bool matching = true;
  bool capturing = prefix_size == 0;
  size_t kept = 0;
  bool dropped = false;
  const auto finish = [&] {
    if (value_size > 0) value[kept] = '\0';
    if (cut != nullptr) *cut = dropped;
    return 1;
  };
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char b = buf[i];
      if (b == '\0') {
        if (capturing) return finish();
        matched = 0;
        matching = true;
        capturing = prefix_size == 0;
        continue;
      }
      if (capturing) {
        if (value_size > 0 && kept + 1 < value_size) {
          value[kept++] = b;
        } else {
          dropped = true;
        }
      } else if (matching) {
        if (b == prefix[matched]) {
          capturing = ++matched == prefix_size;
        } else {
          matching = false;
        }
      }
    }
  }
  // The last entry may lack its NUL.
  if (capturing) return finish();
  return 0;
}

MarkerRead ReadMarker(pid_t pid, std::string* token) {
  const std::string path = "/proc/" + std::to_string(pid) + "/environ";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MarkerRead::kUnreadable;
  const std::string prefix = MarkerEntry("");
  char value[256];
  bool cut = false;
  const int found = FindEnvironEntry(fd, prefix.data(), prefix.size(), value, sizeof value, &cut);
  // A zombie's environment, or one that cannot be read, comes back empty:
  // an empty block tells nothing either way.
  char probe = 0;
  const bool empty = found == 0 && pread(fd, &probe, 1, 0) <= 0;
  close(fd);
  if (found < 0 || empty) return MarkerRead::kUnreadable;
  if (found == 0 || cut) return MarkerRead::kUnmarked;
  *token = value;
  return MarkerRead::kMarked;
}

}  // namespace botwire::supervise
