#include "base/file_read.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "base/errno_text.h"
#include "base/fdio.h"

namespace botwire {

std::string SizeText(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

namespace {

// The loop of both: with `positional`, pread from offset 0 (the
// descriptor's offset is left alone); otherwise read(2) from where the
// descriptor stands, which also reads what has no offsets (a pipe: pread
// fails there with ESPIPE).
Error ReadAll(int fd, size_t cap, bool positional, std::string* text) {
  text->clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = positional ? pread(fd, buf, sizeof buf, static_cast<off_t>(text->size()))
                                 : read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::Failure(ErrorCode::kIo, ErrnoText(errno));
    if (n == 0) return Error();
    if (static_cast<size_t>(n) > cap - text->size()) {
      return Error::Failure(ErrorCode::kTooLarge, "larger than " + SizeText(cap));
    }
    text->append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

Error ReadWholeDescriptor(int fd, size_t cap, std::string* text) {
  return ReadAll(fd, cap, true, text);
}

Error ReadWholeFile(const std::string& path, size_t cap, std::string* text) {
  // The descriptor is this call's own and starts at offset 0.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Error::Failure(ErrorCode::kIo, ErrnoText(errno));
  return ReadAll(fd.get(), cap, false, text);
}

}  // namespace botwire
