#include "botwire/match/game/game_log.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "base/fdio.h"
#include "base/file_grow.h"
#include "base/file_read.h"
#include "base/mutex.h"

namespace botwire::match::game {
namespace {

// Lines not written yet stay below this size.
constexpr size_t kBuffered = 16 * 1024;

std::string_view RoleName(GameLog::Role role) {
  switch (role) {
    case GameLog::Role::kBlack:
      return "black";
    case GameLog::Role::kWhite:
      return "white";
    case GameLog::Role::kReferee:
      return "referee";
  }
  return "engine";
}

// The time now in UTC, in `format` (strftime's).
std::string UtcNow(const char* format) {
  const time_t now = time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  char buf[32];
  const size_t n = strftime(buf, sizeof buf, format, &utc);
  return std::string(buf, n);
}

// One engine's file. Shared by the callbacks handed out for it.
class LogFile {
 public:
  LogFile(int fd, std::chrono::steady_clock::time_point start, size_t cap)
      : fd_(fd),
        start_(start),
        cap_(cap),
        cut_line_("# log cut at " + botwire::SizeText(cap) + ": later lines are not kept\n") {
    // Reserved once, so that taking a line never allocates (the session's
    // callback must not throw).
    buffer_.reserve(kBuffered);
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile() {
    MutexLock lock(&mu_);
    flush();
  }

  void Add(char stream, std::string_view line) {
    // The time is taken when the line comes, whenever it reaches the disk.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count();
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    char stamp[24];
    const int stamp_size = snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(ms));
    const std::string_view pieces[] = {std::string_view(stamp, static_cast<size_t>(stamp_size)),
                                       " ", std::string_view(&stream, 1), " ", line, "\n"};
    MutexLock lock(&mu_);
    if (!room(pieces[0].size() + line.size() + 4)) return;
    if (buffer_.size() + pieces[0].size() + line.size() + 4 > kBuffered) flush();
    if (pieces[0].size() + line.size() + 4 > kBuffered) {
      // A line longer than the buffer goes out as it is, in one write.
      failed_ = botwire::WriteAll(fd_.get(), pieces) != 0;
      return;
    }
    for (std::string_view piece : pieces) buffer_.append(piece);
    if (stream != '!') flush();
  }

  // Writes `text` at once.
  void Note(std::string_view text) {
    MutexLock lock(&mu_);
    if (!room(text.size())) return;
    flush();
    if (!failed_) failed_ = botwire::WriteAll(fd_.get(), text) != 0;
  }

 private:
  // Whether `bytes` more may go into the file (and counts them). The first
  // time they may not, what the buffer holds is written out and the line
  // that says where the log was cut follows it; nothing comes after.
  bool room(size_t bytes) REQUIRES(mu_) {
    if (failed_ || cut_) return false;
    if (bytes <= cap_ - taken_) {
      taken_ += bytes;
      return true;
    }
    cut_ = true;
    flush();
    if (!failed_) failed_ = botwire::WriteAll(fd_.get(), cut_line_) != 0;
    return false;
  }

  void flush() REQUIRES(mu_) {
    if (!failed_ && !buffer_.empty()) failed_ = botwire::WriteAll(fd_.get(), buffer_) != 0;
    buffer_.clear();
  }

  const botwire::UniqueFd fd_;
  const std::chrono::steady_clock::time_point start_;
  const size_t cap_;
  const std::string cut_line_;  // "# log cut at 64 MiB: ..."
  Mutex mu_;
  std::string buffer_ GUARDED_BY(mu_);   // below kBuffered
  bool failed_ GUARDED_BY(mu_) = false;  // a write failed, the log has stopped
  size_t taken_ GUARDED_BY(mu_) = 0;     // bytes of lines taken, at most cap_
  bool cut_ GUARDED_BY(mu_) = false;     // the cap was reached, the log has stopped
};

}  // namespace

GameLog::GameLog(std::string dir, std::string run, int64_t game,
                 std::chrono::steady_clock::time_point start, size_t cap)
    : dir_(std::move(dir)), run_(std::move(run)), game_(game), start_(start), cap_(cap) {}

std::string GameLog::Path(const std::string& dir, const std::string& run, int64_t game,
                          Role role) {
  std::string number = std::to_string(game);
  if (number.size() < 6) number.insert(0, 6 - number.size(), '0');
  const std::string name = (run.empty() ? "" : run + "-") + "game-" + number + "-" +
                           std::string(RoleName(role)) + ".log";
  return (std::filesystem::path(dir) / name).string();
}

Error GameLog::Open(Role role, Traffic* traffic) const {
  const std::string path = Path(dir_, run_, game_, role);
  botwire::UniqueFd fd;
  if (Error made = botwire::OpenGrowingFile(path, botwire::GrowMode::kCreateNew, &fd);
      !made.ok()) {
    return Error::Failure(made.code(), "cannot open log " + path + ": " + made.text());
  }
  auto file = std::make_shared<LogFile>(fd.release(), start_, cap_);
  file->Note("# game " + std::to_string(game_) + " " + std::string(RoleName(role)) +
             ", started " + UtcNow("%Y-%m-%dT%H:%M:%SZ") + "\n");
  *traffic = [file](char stream, std::string_view line) { file->Add(stream, line); };
  return Error();
}

std::string LogRunName(std::string_view id) {
  static const std::string started = UtcNow("%Y%m%dT%H%M%SZ");
  return std::string(id) + "-" + started + "-" + std::to_string(getpid());
}

Error MakeLogDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Error::Failure("cannot create -log-dir " + dir + ": " + ec.message());
  return Error();
}

}  // namespace botwire::match::game
