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

Error ReadWholeDescriptor(int fd, size_t cap, std::string* text) {
  text->clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(text->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::Failure(ErrorCode::kIo, ErrnoText(errno));
    if (n == 0) return Error();
    if (static_cast<size_t>(n) > cap - text->size()) {
      return Error::Failure(ErrorCode::kTooLarge, "larger than " + SizeText(cap));
    }
    text->append(buf, static_cast<size_t>(n));
  }
}

Error ReadWholeFile(const std::string& path, size_t cap, std::string* text) {
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Error::Failure(ErrorCode::kIo, ErrnoText(errno));
  return ReadWholeDescriptor(fd.get(), cap, text);
}

}  // namespace botwire
