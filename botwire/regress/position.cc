/*
 * Replays the commands of a suite on a board of its own, without asking the engine, so that the
 * position at any test is known. Apply splits a command and picks the change; moves from play,
 * genmove and records all go through lay, which saves the board first so that undo can bring it
 * back. Commands must be applied in the order the engine got them, since each builds on the board
 * left by the one before. Those that start a new position also empty the undo history.
 */
#include "botwire/regress/position.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "stonerec/sgfparser.h"
#include "stonerec/util.h"
#include "textutil/number.h"
#include "textutil/unicode.h"

namespace botwire::regress {
namespace {

// Records are small; a bound keeps a wrong name (a device) harmless.
constexpr size_t kMaxRecordBytes = 16 << 20;

// False when the file cannot be opened or read or is too big; `text` may then hold a part of it,
// which load throws away. The size is tested before each append, so the text can pass the bound by
// up to one buffer before the next round refuses it.
bool ReadRecord(const std::string& path, std::string* text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text->size() > kMaxRecordBytes) ok = false;
    if (n <= 0 || !ok) break;
    text->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

// The words of a command.
std::vector<std::string_view> Words(std::string_view command) {
  return textutil::SplitFields(command);
}

}  // namespace

// The sign is the one the board uses for its stones; 0 makes Apply leave the command out.
int ColourOf(std::string_view text) {
  const std::string c = textutil::ToLower(text);
  if (c == "b" || c == "black") return 1;
  if (c == "w" || c == "white") return -1;
  return 0;
}

PositionTracker::PositionTracker(std::string dir) : dir_(std::move(dir)) {}

void PositionTracker::lay(int colour, int64_t x, int64_t y) {
  // Saved before a pass too, so that each undo takes back exactly one move.
  history_.push_back(board_);
  if (x < 0 && y < 0) {
    board_.Play(colour, -1, -1);
  } else if (board_.Play(colour, x, y) != stonerec::MoveError::kOk) {
    board_.Place(colour, x, y);
  }
}

// Replaces the board whatever happens: an unreadable file is parsed as an empty record, which
// leaves no stones.
void PositionTracker::load(std::string_view file, std::string_view until) {
  std::string text;
  std::string path = file.starts_with("/") ? std::string(file) : dir_ + "/" + std::string(file);
  const bool read = ReadRecord(path, &text);
  const stonerec::Kifu kifu = stonerec::ParseSgf(read ? text : "");
  const int64_t size = kifu.Size >= stonerec::kMinBoardSize && kifu.Size <= stonerec::kMaxBoardSize
                           ? kifu.Size
                           : 19;
  board_ = stonerec::Board(size, {.suicide_allowed = true, .positional_superko = false});
  history_.clear();
  int64_t stop_before = INT64_MAX;  // moves to play: those numbered below it
  // -2 is no point of the board and also differs from the -1 that stands for a pass, so without a
  // vertex no move matches.
  int64_t stop_x = -2, stop_y = -2;
  if (!until.empty()) {
    int64_t n = 0;
    if (textutil::ParseInt64(until, &n) == textutil::NumberStatus::kOk) {
      stop_before = n;
    } else {
      const auto [x, y] = stonerec::StoneToXY(until, size);
      stop_x = x;
      stop_y = y;
    }
  }
  int64_t moves = 0;
  // Returning true ends the walk. Set-up stones go down before the stop is tested, so those in the
  // stopping move's own node still count.
  kifu.EachNode([&](stonerec::Node* node, int64_t) {
    for (const stonerec::Node& s : node->Steup) board_.Place(static_cast<int>(s.C), s.X, s.Y);
    if (node->C == 0) return false;
    // moves + 1 is the number of the move at hand. With "3", moves 1 and 2 are laid, then 2 + 1 >=
    // 3 stops before the third.
    if (moves + 1 >= stop_before || (node->X == stop_x && node->Y == stop_y)) return true;
    ++moves;
    lay(node->C > 0 ? 1 : -1, node->X, node->Y);
    return false;
  });
  // lay saved a board for every move of the record; dropping them keeps a later undo from stepping
  // back into it.
  history_.clear();
}

void PositionTracker::Apply(std::string_view command, std::string_view answer) {
  const std::vector<std::string_view> w = Words(command);
  if (w.empty()) return;
  const std::string_view name = w[0];
  const int64_t size = board_.size() > 0 ? board_.size() : 19;
  if (name == "boardsize" && w.size() > 1) {
    int64_t n = 0;
    if (textutil::ParseInt64(w[1], &n) == textutil::NumberStatus::kOk) {
      board_ = stonerec::Board(n, {.suicide_allowed = true, .positional_superko = false});
      history_.clear();
    }
  } else if (name == "clear_board") {
    board_ = stonerec::Board(size, {.suicide_allowed = true, .positional_superko = false});
    history_.clear();
  } else if (name == "loadsgf" && w.size() > 1) {
    load(w[1], w.size() > 2 ? w[2] : "");
  } else if (name == "play" && w.size() > 2) {
    const int colour = ColourOf(w[1]);
    if (colour == 0) return;
    const auto [x, y] = stonerec::StoneToXY(w[2], size);
    lay(colour, x, y);
  } else if ((name == "genmove" || name == "kgs-genmove_cleanup") && w.size() > 1) {
    const int colour = ColourOf(w[1]);
    const std::string move = textutil::ToLower(textutil::TrimSpace(answer));
    // A failed command has an empty answer, and a resignation puts no stone down: neither changes
    // the board or the history.
    if (colour == 0 || move.empty() || move == "resign") return;
    const auto [x, y] = stonerec::StoneToXY(move, size);
    lay(colour, x, y);
  } else if (name == "fixed_handicap" && w.size() > 1) {
    int64_t n = 0;
    if (textutil::ParseInt64(w[1], &n) == textutil::NumberStatus::kOk) board_.PlaceFixedHandicap(n);
  } else if (name == "undo" || name == "gg-undo") {
    // An undo with nothing to take back is ignored.
    if (!history_.empty()) {
      board_ = std::move(history_.back());
      history_.pop_back();
    }
  }
}

}  // namespace botwire::regress
