#include "botwire/match/results/records.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "base/errno_text.h"
#include "base/file_replace.h"
#include "botwire/match/results/fnv.h"

namespace botwire::match::results {

namespace {

// Hashes the eight bytes of `value`, low byte first.
uint64_t Mix(uint64_t hash, int64_t value) {
  const uint64_t bits = static_cast<uint64_t>(value);
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(bits >> (8 * i) & 0xff);
  return Fnv1a(std::string_view(bytes, sizeof bytes), hash);
}

// Whether the two paths name one file.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The game number of a record name of match `id`; 0 when `name` is none.
int64_t GameOfName(std::string_view name, std::string_view id) {
  const std::string prefix = std::string(id) + "-game-";
  if (!name.starts_with(prefix) || !name.ends_with(".sgf")) return 0;
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  if (digits.size() < 6 || digits.size() > 18) return 0;
  int64_t game = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    game = game * 10 + (c - '0');  // at most 18 digits: no overflow
  }
  // Only the name this program gives (no extra leading zeros).
  return game > 0 && RecordName(id, game) == name ? game : 0;
}

}  // namespace

std::string RecordName(std::string_view id, int64_t game) {
  std::string number = std::to_string(game);
  if (number.size() < 6) number.insert(0, 6 - number.size(), '0');
  return std::string(id) + "-game-" + number + ".sgf";
}

std::string RecordPath(const std::string& dir, std::string_view id, int64_t game) {
  return (std::filesystem::path(dir) / RecordName(id, game)).string();
}

uint64_t MoveSequenceHash(const stonerec::GameRecord& record) {
  uint64_t hash = Mix(kFnvOffset, record.Size);
  for (const stonerec::RecordNode& node : record.Nodes) {
    for (const stonerec::RecordStone& stone : node.Setup) {
      hash = Mix(Mix(Mix(Mix(hash, 's'), stone.C), stone.X), stone.Y);
    }
    if (node.C != 0) hash = Mix(Mix(Mix(Mix(hash, 'm'), node.C), node.X), node.Y);
  }
  return hash == 0 ? 1 : hash;
}

Error MakeRecordDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    return Error::Failure(ErrorCode::kIo, "cannot create -sgf-dir " + dir + ": " + ec.message());
  }
  return Error();
}

Error CheckRecordDir(const std::string& dir, std::string_view id,
                     const std::function<bool(int64_t)>& will_play,
                     const std::map<int64_t, std::string>& unfinished,
                     std::set<int64_t>* replaceable) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.c_str()), closedir);
  if (listing == nullptr) {
    return Error::Failure(ErrorCode::kIo, "cannot read -sgf-dir " + dir + ": " + ErrnoText(errno));
  }
  // The clash of the lowest game is the one told, whatever the order of
  // the listing.
  int64_t clash = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) break;
    const int64_t game = GameOfName(entry->d_name, id);
    if (game == 0 || !will_play(game)) continue;
    const auto it = unfinished.find(game);
    if (it != unfinished.end() && SameFile(it->second, RecordPath(dir, id, game))) {
      replaceable->insert(game);
    } else if (clash == 0 || game < clash) {
      clash = game;
    }
  }
  if (errno != 0) {
    return Error::Failure(ErrorCode::kIo, "cannot read -sgf-dir " + dir + ": " + ErrnoText(errno));
  }
  if (clash == 0) return Error();
  replaceable->clear();
  return Error::Failure(ErrorCode::kRefused,
                        "-sgf-dir " + dir + " holds " + RecordName(id, clash) +
                            ", a record of game " + std::to_string(clash) +
                            " of this match that this run may not replace; give another -sgf-dir");
}

Error WriteRecordFile(const std::string& path, std::string_view text, bool may_replace) {
  // On disk before its name is: a results line never names a record that
  // a crash of the machine could lose.
  const Error written = ReplaceFile(path, text, {.may_replace = may_replace, .sync = true});
  if (written.ok()) return Error();
  if (written.Is(ErrorCode::kRefused)) {
    return Error::Failure(ErrorCode::kRefused,
                          "record " + path + " exists already, and this run may not replace it");
  }
  return Error::Failure(written.code(), "write " + path + ": " + written.text());
}

}  // namespace botwire::match::results
