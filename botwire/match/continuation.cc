#include "botwire/match/continuation.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include "botwire/gtpcommand/errno_text.h"
#include "botwire/gtpcommand/fdio.h"
#include "botwire/match/results.h"

namespace botwire::match {
namespace {

using gtpcommand::ErrnoText;

// Reads all of `fd` from its start.
bool ReadAll(int fd, std::string* text, int* err) {
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      return false;
    }
    if (n == 0) return true;
    text->append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// The whole lines of `text` (a torn last piece is left out) as game
// lines; settings lines are skipped. *whole is the length of the whole
// lines.
Error ReadLines(const std::string& path, std::string_view text, std::vector<GameOutcome>* lines,
                size_t* whole) {
  size_t start = 0;
  int64_t number = 0;
  for (size_t lf; (lf = text.find('\n', start)) != std::string_view::npos; start = lf + 1) {
    ++number;
    const std::string_view line = text.substr(start, lf - start);
    GameOutcome outcome;
    switch (ReadResultsLine(line, &outcome)) {
      case LineKind::kSettings:
        break;
      case LineKind::kGame:
        lines->push_back(std::move(outcome));
        break;
      case LineKind::kOther:
        return Error::Failure(path + ":" + std::to_string(number) + ": not a results line");
    }
  }
  *whole = start;
  return Error();
}

}  // namespace

Error ReadResultsFile(const std::string& path, std::vector<GameOutcome>* lines) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::Failure("cannot read " + path + ": " + ErrnoText(errno));
  std::string text;
  int err = 0;
  const bool read = ReadAll(fd, &text, &err);
  close(fd);
  if (!read) return Error::Failure("cannot read " + path + ": " + ErrnoText(err));
  size_t whole = 0;
  return ReadLines(path, text, lines, &whole);
}

ResultsFile::~ResultsFile() { close(fd_); }

Error ResultsFile::Open(const std::string& path, const MatchOptions& options,
                        std::unique_ptr<ResultsFile>* file, std::vector<GameOutcome>* earlier,
                        bool* settings_differ) {
  *settings_differ = false;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Error::Failure("cannot open " + path + ": " + ErrnoText(errno));
  std::unique_ptr<ResultsFile> opened(new ResultsFile(path, fd));

  std::string text;
  int err = 0;
  if (!ReadAll(fd, &text, &err)) {
    return Error::Failure("cannot read " + path + ": " + ErrnoText(err));
  }
  const size_t first_lf = text.find('\n');
  if (first_lf == std::string::npos) {
    // New, empty, or torn in its settings line: nothing was played yet.
    if (ftruncate(fd, 0) != 0) return Error::Failure("write " + path + ": " + ErrnoText(errno));
    if (const int e = gtpcommand::WriteAll(fd, FormatSettingsLine(options)); e != 0) {
      return Error::Failure("write " + path + ": " + ErrnoText(e));
    }
    *file = std::move(opened);
    return Error();
  }

  std::string difference;
  if (!SameSettings(std::string_view(text).substr(0, first_lf), options, &difference)) {
    *settings_differ = true;
    return Error::Failure(path + " holds a match with other settings (" + difference +
                          "); give another -results file");
  }
  size_t whole = 0;
  std::vector<GameOutcome> lines;
  if (Error read = ReadLines(path, text, &lines, &whole); !read.ok()) return read;
  if (whole < text.size() && ftruncate(fd, static_cast<off_t>(whole)) != 0) {
    return Error::Failure("write " + path + ": " + ErrnoText(errno));
  }
  *earlier = std::move(lines);
  *file = std::move(opened);
  return Error();
}

Error ResultsFile::Append(std::string_view line) {
  if (const int e = gtpcommand::WriteAll(fd_, line); e != 0) {
    return Error::Failure("write " + path_ + ": " + ErrnoText(e));
  }
  return Error();
}

}  // namespace botwire::match
