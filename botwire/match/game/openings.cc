#include "botwire/match/game/openings.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "base/file_read.h"
#include "botwire/match/game/gtp_text.h"
#include "stonerec/board.h"
#include "stonerec/sgfparser.h"
#include "stonerec/util.h"

namespace botwire::match::game {
namespace {

bool IsSgfName(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == ".sgf";
}

bool OnBoard(int64_t x, int64_t y, int64_t size) {
  return x >= 0 && x < size && y >= 0 && y < size;
}

// The text of the first SZ value of an SGF text, or "" when it has none:
// for telling what the record names when the reader could not read it.
std::string SizeText(const std::string& sgf) {
  const size_t at = sgf.find("SZ[");
  if (at == std::string::npos) return "";
  const size_t end = sgf.find(']', at + 3);
  if (end == std::string::npos) return "";
  return sgf.substr(at + 3, std::min<size_t>(end - at - 3, 32));
}

// The points of an AE value: "ab", or a rectangle "ab:cd".
std::vector<Point> ErasedPoints(std::string_view value) {
  std::vector<Point> points;
  const size_t colon = value.find(':');
  const std::string_view first = value.substr(0, colon);
  const std::string_view last = colon == std::string_view::npos ? first : value.substr(colon + 1);
  const int64_t x0 = stonerec::StrToASCII(first, 0), y0 = stonerec::StrToASCII(first, 1);
  const int64_t x1 = stonerec::StrToASCII(last, 0), y1 = stonerec::StrToASCII(last, 1);
  for (int64_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
    for (int64_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) points.push_back({x, y});
  }
  return points;
}

// Replays one record on a board; the opening the games play, or the
// reason it is refused.
Error ReadOpening(const std::string& path, const std::string& text, const GameRules& rules,
                  stonerec::GameRecord* opening) {
  const stonerec::Kifu kifu = stonerec::ParseSgf(text);
  const int64_t size = rules.size;
  const std::string want = std::to_string(size) + "x" + std::to_string(size);
  if (kifu.Size != size) {
    const std::string named = SizeText(text);
    if (!named.empty() && named != std::to_string(kifu.Size)) {
      return Error::Failure("opening " + path + " has board size \"" + named + "\", not " +
                            std::to_string(size));
    }
    return Error::Failure("opening " + path + " is for " + std::to_string(kifu.Size) + "x" +
                          std::to_string(kifu.Size) + ", not " + want);
  }
  const std::string prefix = "opening " + path;
  stonerec::BoardRules board_rules;
  board_rules.suicide_allowed = rules.rules == RuleSet::kTrompTaylor;
  stonerec::Board board(size, board_rules);

  stonerec::GameRecord record;
  record.Size = size;
  record.Komi = kifu.Komi;
  record.Handicap = kifu.Handicap;
  record.Nodes.emplace_back();  // the root: the set-up before the first move
  int64_t moves = 0;
  Error refused;
  kifu.EachNode([&](stonerec::Node* node, int64_t) {
    stonerec::RecordNode* at = moves == 0 ? &record.Nodes.front() : &record.Nodes.back();
    if (const auto erased = node->Info.find("AE"); erased != node->Info.end()) {
      for (const std::string& value : erased->second) {
        for (const Point& p : ErasedPoints(value)) {
          if (!OnBoard(p.x, p.y, size)) {
            refused = Error::Failure(prefix + " has a point off the board");
            return true;
          }
          if (moves > 0 && board.At(p.x, p.y) != 0) {
            refused = Error::Failure(prefix + " removes stones after a move");
            return true;
          }
          board.Place(0, p.x, p.y);
        }
      }
    }
    for (const stonerec::Node& stone : node->Steup) {
      if ((stone.C != 1 && stone.C != -1) || !OnBoard(stone.X, stone.Y, size)) {
        refused = Error::Failure(prefix + " has a point off the board");
        return true;
      }
      if (moves > 0) {
        if (board.At(stone.X, stone.Y) != 0) {
          refused = Error::Failure(prefix + " sets a stone on an occupied point after a move");
          return true;
        }
        at->Setup.push_back({stone.C, stone.X, stone.Y});
      }
      board.Place(static_cast<int>(stone.C), stone.X, stone.Y);
    }
    if (node->C == 1 || node->C == -1) {
      const bool pass = node->X == -1 && node->Y == -1;
      if (!pass && !OnBoard(node->X, node->Y, size)) {
        refused = Error::Failure(prefix + " has a point off the board");
        return true;
      }
      if (moves == 0) {
        // The set-up before the first move, as it stands now.
        for (int colour : {1, -1}) {
          for (const auto& [x, y] : board.Stones(colour)) {
            record.Nodes.front().Setup.push_back({colour, x, y});
          }
        }
      }
      const stonerec::MoveError error = board.Play(static_cast<int>(node->C), node->X, node->Y);
      ++moves;
      if (error != stonerec::MoveError::kOk) {
        refused = Error::Failure(prefix + " has an illegal move " + std::to_string(moves) + " (" +
                                 (node->C == 1 ? "B " : "W ") +
                                 VertexText({node->X, node->Y}, size) +
                                 "): " + std::string(stonerec::MoveErrorText(error)));
        return true;
      }
      stonerec::RecordNode move;
      move.C = node->C;
      move.X = node->X;
      move.Y = node->Y;
      record.Nodes.push_back(std::move(move));
    }
    return false;
  });
  if (!refused.ok()) return refused;
  if (moves == 0) {
    for (int colour : {1, -1}) {
      for (const auto& [x, y] : board.Stones(colour)) {
        record.Nodes.front().Setup.push_back({colour, x, y});
      }
    }
    if (record.Nodes.front().Setup.empty()) {
      return Error::Failure(prefix + " holds no moves and no stones");
    }
  }
  if (rules.max_moves > 0 && moves > rules.max_moves) {
    return Error::Failure(prefix + " has " + std::to_string(moves) +
                          " moves, more than -max-moves " + std::to_string(rules.max_moves));
  }
  *opening = std::move(record);
  return Error();
}

}  // namespace

Error LoadOpenings(const std::string& dir, const GameRules& rules,
                   std::vector<stonerec::GameRecord>* openings,
                   const std::function<bool()>& stop) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (IsSgfName(path) && it->is_regular_file(ec)) paths.push_back(path.string());
  }
  if (ec) return Error::Failure("cannot read -openings " + dir + ": " + ec.message());
  if (paths.empty()) return Error::Failure("-openings " + dir + " holds no .sgf records");
  std::sort(paths.begin(), paths.end());

  std::vector<stonerec::GameRecord> loaded;
  for (const std::string& path : paths) {
    if (stop && stop()) return Error();
    // A record is read whole, whatever its size (no cap as yet).
    std::string text;
    if (!ReadWholeFile(path, std::numeric_limits<size_t>::max(), &text).ok()) {
      return Error::Failure("cannot read -openings " + dir + ": cannot read " + path);
    }
    stonerec::GameRecord record;
    if (Error read = ReadOpening(path, text, rules, &record); !read.ok()) return read;
    loaded.push_back(std::move(record));
  }
  *openings = std::move(loaded);
  return Error();
}

size_t OpeningIndex(int64_t game, bool alternate, size_t count) {
  const uint64_t k = static_cast<uint64_t>(game - 1) / (alternate ? 2 : 1);
  return static_cast<size_t>(k % count);
}

}  // namespace botwire::match::game
