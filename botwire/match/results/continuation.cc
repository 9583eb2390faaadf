#include "botwire/match/results/continuation.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/errno_text.h"
#include "base/fdio.h"
#include "base/file_grow.h"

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
  if (S_ISLNK(mode)) return "it is a symbolic link";
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is a device";
}

Error NotResults(const std::string& path, std::string_view why) {
  return Error::Failure(ErrorCode::kRefused, path + " is not a results file of botwire-match (" +
                                                 std::string(why) + ")");
}

// Opens `path` with `flags` only when it is a regular file: looked at
// before the open, so that a FIFO or a device is never opened, and after
// it, so that nothing swapped in between is read. A file to be written
// (O_NOFOLLOW in `flags`) may not be a symbolic link; with O_CREAT a
// missing one is made. A missing file without O_CREAT: *fd is -1 and the
// error is ENOENT's only when `missing_ok` is false.
Error OpenRegular(const std::string& path, int flags, int* fd, bool missing_ok = false) {
  *fd = -1;
  const bool writing = (flags & O_NOFOLLOW) != 0;
  const char* const verb = writing ? "cannot open " : "cannot read ";
  struct stat st;
  if ((writing ? lstat(path.c_str(), &st) : stat(path.c_str(), &st)) == 0) {
    if (!S_ISREG(st.st_mode)) return NotResults(path, KindOf(st.st_mode));
  } else if (errno == ENOENT && missing_ok && (flags & O_CREAT) == 0) {
    return Error();
  } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
    return Error::Failure(ErrorCode::kIo, verb + path + ": " + ErrnoText(errno));
  }
  // O_NONBLOCK: should a FIFO be swapped in after the look, the open does
  // not wait for a writer.
  UniqueFd opened(open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
  if (opened.get() < 0 && errno == ELOOP && writing) {
    return NotResults(path, "it is a symbolic link");  // swapped in after the look
  }
  if (opened.get() < 0 || fstat(opened.get(), &st) != 0) {
    return Error::Failure(ErrorCode::kIo, verb + path + ": " + ErrnoText(errno));
  }
  if (!S_ISREG(st.st_mode)) return NotResults(path, KindOf(st.st_mode));
  *fd = opened.release();
  return Error();
}

// The line of the `index`-th game line (from 0) of a file whose settings
// lines came after the game lines counted in `settings_after` (in order).
int64_t LineOfGame(size_t index, const std::vector<size_t>& settings_after) {
  const auto settings_before =
      std::upper_bound(settings_after.begin(), settings_after.end(), index) -
      settings_after.begin();
  return static_cast<int64_t>(index) + 1 + settings_before;
}

// Each game of `games` (in the order of the file's lines) has one
// account: lines after the first that does not end it as interrupted must
// be that very line. The first line that breaks it, as an error.
Error CheckAccounts(const std::string& path, const std::vector<KeptGame>& games,
                    const std::vector<size_t>& settings_after) {
  std::vector<size_t> order(games.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&games](size_t a, size_t b) { return games[a].game < games[b].game; });
  size_t clash = games.size();
  const KeptGame* settled = nullptr;
  for (size_t i = 0; i < order.size(); ++i) {
    const KeptGame& line = games[order[i]];
    if (i == 0 || line.game != games[order[i - 1]].game) settled = nullptr;
    if (settled == nullptr) {
      if (line.reason() != game::Reason::kInterrupted) settled = &line;
    } else if (line.line_hash != settled->line_hash && order[i] < clash) {
      clash = order[i];
    }
  }
  if (clash == games.size()) return Error();
  // The line the clashing one differs from: the first settled line of its
  // game.
  size_t first = clash;
  for (size_t k = 0; k < clash; ++k) {
    if (games[k].game == games[clash].game && games[k].reason() != game::Reason::kInterrupted) {
      first = k;
      break;
    }
  }
  return Error::Failure(ErrorCode::kRefused,
                        path + ":" + std::to_string(LineOfGame(clash, settings_after)) +
                            ": game " + std::to_string(games[clash].game) + " differs from line " +
                            std::to_string(LineOfGame(first, settings_after)));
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
  ContentReader(const std::string& path, uint16_t file, const GameNumbersOf& numbers_of,
                ResultsContent* content)
      : path_(path), file_(file), numbers_of_(numbers_of), content_(content) {}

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
        settings_after_.push_back(content_->games.games().size());
        if (numbers_of_) numbers_ = numbers_of_(line);
        return Error();
      }
      case LineKind::kGame:
        if (numbers_ && !numbers_(outcome.game)) {
          return Error::Failure(ErrorCode::kRefused, Where() + ": game " +
                                                         std::to_string(outcome.game) +
                                                         " is no game of this match");
        }
        if (!content_->decision && (outcome.sprt_state == "H0" || outcome.sprt_state == "H1")) {
          content_->decision = RecordedDecision{outcome.game, outcome.sprt_state, outcome.sprt_llr};
        }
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

  // Once every line is read: each game has one account.
  Error Done() const { return CheckAccounts(path_, content_->games.games(), settings_after_); }

 private:
  std::string Where() const { return path_ + ":" + std::to_string(number_); }
  Error NotALine() const { return Error::Failure(Where() + ": not a results line"); }

  const std::string& path_;
  const uint16_t file_;
  const GameNumbersOf& numbers_of_;
  ResultsContent* const content_;
  int64_t number_ = 0;
  // The games of the last settings line's match (null: any).
  std::function<bool(int64_t)> numbers_;
  // For each settings line, the count of game lines before it.
  std::vector<size_t> settings_after_;
};

// Reads the results file open on `fd` into *content; *whole is the length
// of its whole lines (what a torn last line is cut back to).
Error ReadContent(int fd, const std::string& path, uint16_t file,
                  const std::function<bool()>& stopping, const GameNumbersOf& numbers,
                  ResultsContent* content, off_t* whole) {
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

  ContentReader reader(path, file, numbers, content);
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
  if (Error checked = reader.Done(); !checked.ok()) return checked;
  content->games.KeepLatest();
  return Error();
}

}  // namespace

Error ReadResultsFile(const std::string& path, uint16_t file,
                      const std::function<bool()>& stopping, const GameNumbersOf& numbers,
                      ResultsContent* content) {
  int raw = -1;
  if (Error opened = OpenRegular(path, O_RDONLY, &raw); !opened.ok()) return opened;
  const UniqueFd fd(raw);
  off_t whole = 0;
  return ReadContent(fd.get(), path, file, stopping, numbers, content, &whole);
}

ResultsFile::~ResultsFile() {
  if (fd_ >= 0) close(fd_);
}

namespace {

constexpr std::string_view kGiveAnother = "; give another -results file";

Error InUse(const std::string& path) {
  return Error::Failure(ErrorCode::kRefused, path + " is in use by another match" +
                                                 std::string(kGiveAnother) +
                                                 ", or wait for that match to end");
}

// Takes the match's lock on the results file open on `fd`.
Error Lock(const std::string& path, int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Error();
  if (errno == EWOULDBLOCK) return InUse(path);
  return Error::Failure(ErrorCode::kIo, "cannot lock " + path + ": " + ErrnoText(errno));
}

Error WriteError(const std::string& path, int err) {
  return Error::Failure(ErrorCode::kIo, "write " + path + ": " + ErrnoText(err));
}

}  // namespace

Error ResultsFile::Open(const std::string& path, const Settings& settings, int64_t games,
                        const std::function<bool()>& stopping, const GameNumbersOf& numbers,
                        std::unique_ptr<ResultsFile>* file, ResultsContent* earlier) {
  const auto refused = [](const Error& error) {
    return error.Is(ErrorCode::kRefused)
               ? Error::Failure(ErrorCode::kRefused, error.text() + std::string(kGiveAnother))
               : error;
  };
  int raw = -1;
  if (Error opened = OpenRegular(path, O_RDWR | O_APPEND | O_NOFOLLOW, &raw, true);
      !opened.ok()) {
    return refused(opened);
  }
  std::unique_ptr<ResultsFile> results(new ResultsFile(path, raw));
  ResultsContent content;
  if (raw >= 0) {
    // Locked before it is read: a second match on the file is refused
    // before it can read a settings line that the first is writing.
    if (Error locked = Lock(path, raw); !locked.ok()) return locked;
    off_t whole = 0;
    if (Error read = ReadContent(raw, path, 0, stopping, numbers, &content, &whole);
        !read.ok()) {
      return refused(read);
    }
    results->keep_ = whole;
  }

  if (content.empty) {
    results->id_ = MatchIdentity(settings);
    results->keep_ = 0;
    results->settings_line_ = FormatSettingsLine(settings, results->id_);
  } else {
    std::string difference;
    if (!SameSettings(content.last_settings, settings, &difference)) {
      return Error::Failure(ErrorCode::kRefused, path + " holds a match with other settings (" +
                                                     difference + ")" +
                                                     std::string(kGiveAnother));
    }
    results->id_ = content.first.id;
    SettingsInfo last;
    ReadSettingsLine(content.last_settings, &last);
    // The match grows: its new game count, under its identity.
    if (games > last.games) results->settings_line_ = FormatSettingsLine(settings, results->id_);
  }
  *earlier = std::move(content);
  *file = std::move(results);
  return Error();
}

Error ResultsFile::Begin() {
  if (fd_ < 0) {
    // Made only now, and only if no other match made it since Open looked.
    UniqueFd made;
    if (Error opened = OpenGrowingFile(path_, GrowMode::kCreateNew, &made); !opened.ok()) {
      if (opened.text() == "file exists") return InUse(path_);
      return Error::Failure(opened.code(), "cannot open " + path_ + ": " + opened.text());
    }
    fd_ = made.release();
    if (Error locked = Lock(path_, fd_); !locked.ok()) return locked;
  } else if (keep_ >= 0 && ftruncate(fd_, keep_) != 0) {
    return WriteError(path_, errno);
  }
  if (!settings_line_.empty()) {
    if (const int e = botwire::WriteAll(fd_, settings_line_); e != 0) return WriteError(path_, e);
  }
  return Error();
}

Error ResultsFile::Append(std::string_view line) {
  if (fd_ < 0) return WriteError(path_, EBADF);
  if (const int e = botwire::WriteAll(fd_, line); e != 0) return WriteError(path_, e);
  return Error();
}

}  // namespace botwire::match::results
