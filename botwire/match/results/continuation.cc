#include "botwire/match/results/continuation.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "base/errno_text.h"
#include "base/fdio.h"

namespace botwire::match::results {
namespace {

// How far the first line is looked for.
constexpr size_t kFirstLineLimit = 64 * 1024;
// No line this program writes comes near it; a longer one is no results
// line, and reading it stops there instead of holding it all.
constexpr size_t kLineLimit = 16 * 1024 * 1024;
constexpr size_t kChunk = 64 * 1024;

// Every settings line starts so (results.h writes "match" first).
constexpr std::string_view kSettingsStart = R"({"match":{)";

// What a file that is not regular is, for the refusal.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is a device";
}

Error NotResults(const std::string& path, std::string_view why) {
  return Error::Failure(ErrorCode::kRefused, path + " is not a results file of botwire-match (" +
                                                 std::string(why) + ")");
}

// Opens `path` with `flags` only when it is a regular file (or, with
// O_CREAT, missing): looked at before the open, so that a FIFO or a device
// is never opened, and after it, so that nothing swapped in between is
// read.
Error OpenRegular(const std::string& path, int flags, int* fd) {
  const char* const verb = (flags & O_CREAT) != 0 ? "cannot open " : "cannot read ";
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return NotResults(path, KindOf(st.st_mode));
  } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
    return Error::Failure(ErrorCode::kIo, verb + path + ": " + ErrnoText(errno));
  }
  // O_NONBLOCK: should a FIFO be swapped in after the look, the open does
  // not wait for a writer.
  UniqueFd opened(open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
  if (opened.get() < 0 || fstat(opened.get(), &st) != 0) {
    return Error::Failure(ErrorCode::kIo, verb + path + ": " + ErrnoText(errno));
  }
  if (!S_ISREG(st.st_mode)) return NotResults(path, KindOf(st.st_mode));
  *fd = opened.release();
  return Error();
}

// Reads up to `size` bytes at `at`; the count read, or -1 with errno.
ssize_t ReadAt(int fd, char* buf, size_t size, off_t at) {
  for (;;) {
    const ssize_t n = pread(fd, buf, size, at);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// The first kFirstLineLimit bytes of `fd` (fewer when it is shorter).
bool ReadHead(int fd, std::string* head, int* err) {
  head->resize(kFirstLineLimit);
  size_t got = 0;
  while (got < head->size()) {
    const ssize_t n = ReadAt(fd, head->data() + got, head->size() - got, static_cast<off_t>(got));
    if (n < 0) {
      *err = errno;
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  head->resize(got);
  return true;
}

// The lines of a file after its first has been found to be a settings
// line, read into a ResultsContent.
class ContentReader {
 public:
  ContentReader(const std::string& path, uint16_t file, ResultsContent* content)
      : path_(path), file_(file), content_(content) {}

  // One whole line, without its line feed.
  Error Line(std::string_view line) {
    ++number_;
    if (line.size() > kLineLimit) return NotALine();
    game::GameOutcome outcome;
    switch (ReadResultsLine(line, &outcome)) {
      case LineKind::kSettings: {
        SettingsInfo info;
        ReadSettingsLine(line, &info);
        if (number_ == 1) {
          content_->first = std::move(info);
          content_->empty = false;
        } else if (info.id != content_->first.id) {
          return Error::Failure(Where() + ": a settings line of another match");
        }
        content_->last_settings.assign(line);
        return Error();
      }
      case LineKind::kGame:
        if (outcome.reason == game::Reason::kInterrupted && !outcome.record.empty()) {
          content_->unfinished_records[outcome.game] = outcome.record;
        } else {
          content_->unfinished_records.erase(outcome.game);
        }
        content_->games.Add(outcome, line, file_);
        return Error();
      case LineKind::kOther:
        break;
    }
    return NotALine();
  }

  // The next line is longer than any this program writes.
  Error TooLong() {
    ++number_;
    return NotALine();
  }

 private:
  std::string Where() const { return path_ + ":" + std::to_string(number_); }
  Error NotALine() const { return Error::Failure(Where() + ": not a results line"); }

  const std::string& path_;
  const uint16_t file_;
  ResultsContent* const content_;
  int64_t number_ = 0;
};

// Reads the results file open on `fd` into *content; *whole is the length
// of its whole lines (what a torn last line is cut back to).
Error ReadContent(int fd, const std::string& path, uint16_t file,
                  const std::function<bool()>& stopping, ResultsContent* content, off_t* whole) {
  *content = ResultsContent();
  *whole = 0;
  std::string head;
  int err = 0;
  if (!ReadHead(fd, &head, &err)) {
    return Error::Failure(ErrorCode::kIo, "cannot read " + path + ": " + ErrnoText(err));
  }
  const size_t first_lf = head.find('\n');
  if (first_lf == std::string::npos) {
    // Nothing, or the start of the first settings line and nothing after
    // it: no game was played.
    const bool torn_settings =
        head.size() < kFirstLineLimit &&
        (head.starts_with(kSettingsStart) || kSettingsStart.starts_with(head));
    if (torn_settings) return Error();
    return NotResults(path, "its first line is no settings line");
  }
  if (!IsSettingsLine(std::string_view(head).substr(0, first_lf))) {
    return NotResults(path, "its first line is no settings line");
  }

  ContentReader reader(path, file, content);
  std::string pending;  // a line not yet ended, at most kLineLimit + 1 bytes
  std::string chunk(kChunk, '\0');
  off_t at = 0;
  for (;;) {
    if (stopping && stopping()) return Error::Failure(ErrorCode::kStopped, "stopped");
    const ssize_t n = ReadAt(fd, chunk.data(), chunk.size(), at);
    if (n < 0) {
      return Error::Failure(ErrorCode::kIo, "cannot read " + path + ": " + ErrnoText(errno));
    }
    if (n == 0) break;
    std::string_view data(chunk.data(), static_cast<size_t>(n));
    at += n;
    for (size_t lf; (lf = data.find('\n')) != std::string_view::npos; data.remove_prefix(lf + 1)) {
      Error read;
      if (pending.empty()) {
        read = reader.Line(data.substr(0, lf));
      } else {
        pending.append(data.substr(0, lf));
        read = reader.Line(pending);
        pending.clear();
      }
      if (!read.ok()) return read;
      *whole = at - static_cast<off_t>(data.size()) + static_cast<off_t>(lf) + 1;
    }
    if (pending.size() + data.size() > kLineLimit) {
      return reader.TooLong();
    }
    pending.append(data);
  }
  content->games.KeepLatest();
  return Error();
}

}  // namespace

Error ReadResultsFile(const std::string& path, uint16_t file,
                      const std::function<bool()>& stopping, ResultsContent* content) {
  int raw = -1;
  if (Error opened = OpenRegular(path, O_RDONLY, &raw); !opened.ok()) return opened;
  const UniqueFd fd(raw);
  off_t whole = 0;
  return ReadContent(fd.get(), path, file, stopping, content, &whole);
}

ResultsFile::~ResultsFile() { close(fd_); }

Error ResultsFile::Open(const std::string& path, const Settings& settings, int64_t games,
                        const std::function<bool()>& stopping, std::unique_ptr<ResultsFile>* file,
                        ResultsContent* earlier) {
  const std::string give_another = "; give another -results file";
  int raw = -1;
  if (Error opened = OpenRegular(path, O_RDWR | O_CREAT | O_APPEND, &raw); !opened.ok()) {
    return opened.Is(ErrorCode::kRefused)
               ? Error::Failure(ErrorCode::kRefused, opened.text() + give_another)
               : opened;
  }
  std::unique_ptr<ResultsFile> results(new ResultsFile(path, raw));
  // Locked before it is read: a second match on the file is refused
  // before it can read a settings line that the first is writing.
  if (flock(raw, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return Error::Failure(ErrorCode::kRefused, path + " is in use by another match" +
                                                     give_another +
                                                     ", or wait for that match to end");
    }
    return Error::Failure(ErrorCode::kIo, "cannot lock " + path + ": " + ErrnoText(errno));
  }

  ResultsContent content;
  off_t whole = 0;
  if (Error read = ReadContent(raw, path, 0, stopping, &content, &whole); !read.ok()) {
    return read.Is(ErrorCode::kRefused)
               ? Error::Failure(ErrorCode::kRefused, read.text() + give_another)
               : read;
  }
  auto write = [&path, raw](std::string_view text) {
    if (const int e = botwire::WriteAll(raw, text); e != 0) {
      return Error::Failure(ErrorCode::kIo, "write " + path + ": " + ErrnoText(e));
    }
    return Error();
  };

  if (content.empty) {
    if (ftruncate(raw, 0) != 0) {
      return Error::Failure(ErrorCode::kIo, "write " + path + ": " + ErrnoText(errno));
    }
    results->id_ = MatchIdentity(settings);
    if (Error written = write(FormatSettingsLine(settings, results->id_)); !written.ok()) {
      return written;
    }
  } else {
    std::string difference;
    if (!SameSettings(content.last_settings, settings, &difference)) {
      return Error::Failure(ErrorCode::kRefused, path + " holds a match with other settings (" +
                                                     difference + ")" + give_another);
    }
    if (ftruncate(raw, whole) != 0) {
      return Error::Failure(ErrorCode::kIo, "write " + path + ": " + ErrnoText(errno));
    }
    results->id_ = content.first.id;
    SettingsInfo last;
    ReadSettingsLine(content.last_settings, &last);
    if (games > last.games) {
      // The match grows: its new game count, under its identity.
      if (Error written = write(FormatSettingsLine(settings, results->id_)); !written.ok()) {
        return written;
      }
    }
  }
  *earlier = std::move(content);
  *file = std::move(results);
  return Error();
}

Error ResultsFile::Append(std::string_view line) {
  if (const int e = botwire::WriteAll(fd_, line); e != 0) {
    return Error::Failure(ErrorCode::kIo, "write " + path_ + ": " + ErrnoText(e));
  }
  return Error();
}

}  // namespace botwire::match::results
