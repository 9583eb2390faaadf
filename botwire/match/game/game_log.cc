#include "botwire/match/game/game_log.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "base/errno_text.h"
#include "base/fdio.h"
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

std::string UtcNow() {
  const time_t now = time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  char buf[32];
  const size_t n = strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(buf, n);
}

// One engine's file. Shared by the callbacks handed out for it.
class LogFile {
 public:
  LogFile(int fd, std::chrono::steady_clock::time_point start) : fd_(fd), start_(start) {
    // Reserved once, so that taking a line never allocates (the session's
    // callback must not throw).
    buffer_.reserve(kBuffered);
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile() {
    {
      MutexLock lock(&mu_);
      flush();
    }
    close(fd_);
  }

  void Add(char stream, std::string_view line) {
    // The time is taken when the line comes, whenever it reaches the disk.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count();
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    MutexLock lock(&mu_);
    if (failed_) return;
    const std::string stamp = std::to_string(ms);
    if (buffer_.size() + stamp.size() + line.size() + 4 > kBuffered) flush();
    if (stamp.size() + line.size() + 4 > kBuffered) {
      // A line longer than the buffer goes out as it is, in one write.
      failed_ = botwire::WriteAll(fd_, {stamp, " ", std::string_view(&stream, 1), " ", line,
                                           "\n"}) != 0;
      return;
    }
    buffer_ += stamp;
    buffer_ += ' ';
    buffer_ += stream;
    buffer_ += ' ';
    buffer_.append(line);
    buffer_ += '\n';
    if (stream != '!') flush();
  }

  // Writes `text` at once.
  void Note(std::string_view text) {
    MutexLock lock(&mu_);
    flush();
    if (!failed_) failed_ = botwire::WriteAll(fd_, text) != 0;
  }

 private:
  void flush() REQUIRES(mu_) {
    if (!failed_ && !buffer_.empty()) failed_ = botwire::WriteAll(fd_, buffer_) != 0;
    buffer_.clear();
  }

  const int fd_;
  const std::chrono::steady_clock::time_point start_;
  Mutex mu_;
  std::string buffer_ GUARDED_BY(mu_);   // below kBuffered
  bool failed_ GUARDED_BY(mu_) = false;  // a write failed, the log has stopped
};

}  // namespace

GameLog::GameLog(std::string dir, int64_t game, std::chrono::steady_clock::time_point start)
    : dir_(std::move(dir)), game_(game), start_(start) {}

std::string GameLog::Path(const std::string& dir, int64_t game, Role role) {
  std::string number = std::to_string(game);
  if (number.size() < 6) number.insert(0, 6 - number.size(), '0');
  return (std::filesystem::path(dir) / ("game-" + number + "-" + std::string(RoleName(role)) +
                                        ".log"))
      .string();
}

Error GameLog::Open(Role role, Traffic* traffic) const {
  const std::string path = Path(dir_, game_, role);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Error::Failure("cannot open log " + path + ": " + botwire::ErrnoText(errno));
  auto file = std::make_shared<LogFile>(fd, start_);
  file->Note("# game " + std::to_string(game_) + " " + std::string(RoleName(role)) +
             ", started " + UtcNow() + "\n");
  *traffic = [file](char stream, std::string_view line) { file->Add(stream, line); };
  return Error();
}

Error MakeLogDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Error::Failure("cannot create -log-dir " + dir + ": " + ec.message());
  return Error();
}

}  // namespace botwire::match::game
