#include "botwire/regress/position.h"

#include <algorithm>
#include <cstddef>

#include "base/file_read.h"
#include "stonerec/sgfparser.h"
#include "stonerec/util.h"
#include "textutil/number.h"
#include "textutil/unicode.h"

namespace botwire::regress {
namespace {

// Records are small; a bound keeps a wrong name (a device) harmless.
constexpr size_t kMaxRecordBytes = 16 << 20;

// The rules the tracker's boards keep: none that refuses what a file lays
// (a refused move is put down anyway), and no history of positions.
constexpr stonerec::BoardRules kRules{.suicide_allowed = true, .positional_superko = false};

// A point's coordinate as a step keeps it: a record's or a vertex's are
// small; anything else is off the board either way.
int32_t Coordinate(int64_t v) {
  return v >= -1 && v <= stonerec::kMaxBoardSize ? static_cast<int32_t>(v) : -2;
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

PositionTracker::PositionTracker(std::string dir, size_t steps_per_copy)
    : dir_(std::move(dir)), steps_per_copy_(std::max<size_t>(steps_per_copy, 1)) {
  reset(board_);
}

void PositionTracker::reset(stonerec::Board board) {
  board_ = std::move(board);
  steps_.clear();
  copies_.clear();
  copies_.emplace_back(0, board_);
}

void PositionTracker::lay(Step step) {
  switch (step.kind) {
    case Step::kMove:
      if (step.x < 0 && step.y < 0) {
        board_.Play(step.colour, -1, -1);
      } else if (board_.Play(step.colour, step.x, step.y) != stonerec::MoveError::kOk) {
        board_.Place(step.colour, step.x, step.y);
      }
      break;
    case Step::kStone:
      board_.Place(step.colour, step.x, step.y);
      break;
    case Step::kHandicap:
      board_.PlaceFixedHandicap(step.x);
      break;
  }
  steps_.push_back(step);
  if (steps_.size() % steps_per_copy_ == 0) copies_.emplace_back(steps_.size(), board_);
}

void PositionTracker::undo() {
  size_t keep = steps_.size();
  while (keep > 0 && steps_[keep - 1].kind != Step::kMove) --keep;
  if (keep == 0) return;  // no move to take back
  --keep;
  while (copies_.back().first > keep) copies_.pop_back();
  std::vector<Step> replay(steps_.begin() + static_cast<std::ptrdiff_t>(copies_.back().first),
                           steps_.begin() + static_cast<std::ptrdiff_t>(keep));
  steps_.resize(copies_.back().first);
  board_ = copies_.back().second;
  for (const Step& step : replay) lay(step);
}

void PositionTracker::load(std::string_view file, std::string_view until) {
  std::string text;
  std::string path = file.starts_with("/") ? std::string(file) : dir_ + "/" + std::string(file);
  const bool read = botwire::ReadWholeFile(path, kMaxRecordBytes, &text).ok();
  const stonerec::Kifu kifu = stonerec::ParseSgf(read ? text : "");
  text = std::string();  // the record's text is not needed past its parse
  const int64_t size = kifu.Size >= stonerec::kMinBoardSize && kifu.Size <= stonerec::kMaxBoardSize
                           ? kifu.Size
                           : 19;
  reset(stonerec::Board(size, kRules));
  int64_t stop_before = INT64_MAX;  // moves to play: those numbered below it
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
  kifu.EachNode([&](stonerec::Node* node, int64_t) {
    for (const stonerec::Node& s : node->Steup) {
      lay({Step::kStone, static_cast<int8_t>(s.C), Coordinate(s.X), Coordinate(s.Y)});
    }
    if (node->C == 0) return false;
    if (moves + 1 >= stop_before || (node->X == stop_x && node->Y == stop_y)) return true;
    ++moves;
    lay({Step::kMove, static_cast<int8_t>(node->C > 0 ? 1 : -1), Coordinate(node->X),
         Coordinate(node->Y)});
    return false;
  });
}

void PositionTracker::Apply(std::string_view command, std::string_view answer) {
  const std::vector<std::string_view> w = Words(command);
  if (w.empty()) return;
  const std::string_view name = w[0];
  const int64_t size = board_.size() > 0 ? board_.size() : 19;
  if (name == "boardsize" && w.size() > 1) {
    int64_t n = 0;
    if (textutil::ParseInt64(w[1], &n) == textutil::NumberStatus::kOk) {
      reset(stonerec::Board(n, kRules));
    }
  } else if (name == "clear_board") {
    reset(stonerec::Board(size, kRules));
  } else if (name == "loadsgf" && w.size() > 1) {
    load(w[1], w.size() > 2 ? w[2] : "");
  } else if (name == "play" && w.size() > 2) {
    const int colour = ColourOf(w[1]);
    if (colour == 0) return;
    const auto [x, y] = stonerec::StoneToXY(w[2], size);
    lay({Step::kMove, static_cast<int8_t>(colour), Coordinate(x), Coordinate(y)});
  } else if ((name == "genmove" || name == "kgs-genmove_cleanup") && w.size() > 1) {
    const int colour = ColourOf(w[1]);
    const std::string move = textutil::ToLower(textutil::TrimSpace(answer));
    if (colour == 0 || move.empty() || move == "resign") return;
    const auto [x, y] = stonerec::StoneToXY(move, size);
    lay({Step::kMove, static_cast<int8_t>(colour), Coordinate(x), Coordinate(y)});
  } else if (name == "fixed_handicap" && w.size() > 1) {
    int64_t n = 0;
    if (textutil::ParseInt64(w[1], &n) == textutil::NumberStatus::kOk) {
      lay({Step::kHandicap, 1, Coordinate(n), 0});
    }
  } else if (name == "undo" || name == "gg-undo") {
    undo();
  }
}

}  // namespace botwire::regress
