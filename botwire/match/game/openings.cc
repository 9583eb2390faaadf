#include "botwire/match/game/openings.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/file_read.h"
#include "botwire/match/game/gtp_text.h"
#include "stonerec/board.h"
#include "stonerec/sgf_tokenizer.h"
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
std::string SizeText(std::string_view sgf) {
  const size_t at = sgf.find("SZ[");
  if (at == std::string_view::npos) return "";
  const size_t end = sgf.find(']', at + 3);
  if (end == std::string_view::npos) return "";
  return std::string(sgf.substr(at + 3, std::min<size_t>(end - at - 3, 32)));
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

// The game trees of a collection: each from a "(" at the top level to its
// own ")", or to the end of the text when it is never closed. A tree
// without a node is no game.
std::vector<std::string_view> GameTrees(std::string_view text) {
  std::vector<std::string_view> trees;
  stonerec::SgfTokenizer tokens(text);
  stonerec::SgfToken token;
  size_t depth = 0, begin = 0;
  bool has_node = false;
  while (tokens.Next(&token)) {
    const size_t at = static_cast<size_t>(token.text.data() - text.data());
    switch (token.kind) {
      case stonerec::SgfTokenKind::kOpen:
        if (depth++ == 0) {
          begin = at;
          has_node = false;
        }
        break;
      case stonerec::SgfTokenKind::kClose:
        if (depth > 0 && --depth == 0 && has_node) {
          trees.push_back(text.substr(begin, at + 1 - begin));
        }
        break;
      case stonerec::SgfTokenKind::kNode:
        has_node = has_node || depth > 0;
        break;
    }
  }
  if (depth > 0 && has_node) trees.push_back(text.substr(begin));
  return trees;
}

std::string MovesText(int64_t moves) {
  return std::to_string(moves) + (moves == 1 ? " move" : " moves");
}

// One record to read: what refusals call it, and what the comment where
// it ends calls it.
struct Source {
  std::string name;   // "DIR/a.sgf", "book.sgf (game 3)"
  std::string label;  // "a.sgf", "book.sgf, game 3"
};

// Replays one record on a board, up to its `limit`-th move (0: all); the
// opening the games play, or the reason it is refused.
Error ReadOpening(const Source& source, std::string_view text, const GameRules& rules,
                  int64_t limit, stonerec::GameRecord* opening) {
  const std::string& path = source.name;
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
    if (limit > 0 && moves >= limit) return true;  // the line is cut after its limit-th move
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
  record.Nodes.back().Comment =
      "opening ends here (" + source.label + ", " + MovesText(moves) + ")";
  *opening = std::move(record);
  return Error();
}

// The records of a directory: its .sgf files, sorted by name.
Error ReadDirectory(const std::string& dir, const GameRules& rules, int64_t limit,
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

  for (const std::string& path : paths) {
    if (stop && stop()) return Error();
    std::string text;
    if (Error read = ReadWholeFile(path, kMaxOpeningsFileBytes, &text); !read.ok()) {
      return Error::Failure("cannot read -openings " + dir + ": " + path + ": " + read.text());
    }
    const Source source{path, std::filesystem::path(path).filename().string()};
    stonerec::GameRecord record;
    if (Error read = ReadOpening(source, text, rules, limit, &record); !read.ok()) return read;
    openings->push_back(std::move(record));
  }
  return Error();
}

// The records of a collection file: its game trees, in order.
Error ReadCollection(const std::string& file, const GameRules& rules, int64_t limit,
                     std::vector<stonerec::GameRecord>* openings,
                     const std::function<bool()>& stop) {
  std::string text;
  if (Error read = ReadWholeFile(file, kMaxOpeningsFileBytes, &text); !read.ok()) {
    return Error::Failure("cannot read -openings " + file + ": " + read.text());
  }
  const std::vector<std::string_view> trees = GameTrees(text);
  if (trees.empty()) {
    return Error::Failure(ErrorCode::kRefused, "-openings " + file + " holds no game");
  }
  const std::string base = std::filesystem::path(file).filename().string();
  for (size_t i = 0; i < trees.size(); ++i) {
    if (stop && stop()) return Error();
    const std::string game = "game " + std::to_string(i + 1);
    const Source source{file + " (" + game + ")", base + ", " + game};
    stonerec::GameRecord record;
    if (Error read = ReadOpening(source, trees[i], rules, limit, &record); !read.ok()) return read;
    openings->push_back(std::move(record));
  }
  return Error();
}

// SplitMix64: a small generator whose output is fixed by its seed alone,
// so that a seeded order is the same on every machine and library.
class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }

  // Uniform in [0, bound), bound >= 1: draws below the largest multiple of
  // bound are taken, the rest drawn again.
  uint64_t Below(uint64_t bound) {
    const uint64_t rejected = (0 - bound) % bound;  // 2^64 mod bound
    for (;;) {
      const uint64_t r = Next();
      if (r >= rejected) return r % bound;
    }
  }

 private:
  uint64_t state_;
};

}  // namespace

std::string_view OpeningOrderText(OpeningOrder order) {
  return order == OpeningOrder::kRandom ? "random" : "sequential";
}

std::vector<size_t> OpeningSequence(size_t count, const OpeningChoice& choice) {
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  if (choice.order == OpeningOrder::kRandom) {
    // Fisher-Yates from the back.
    SplitMix64 random(static_cast<uint64_t>(choice.seed));
    for (size_t i = count; i > 1; --i) {
      std::swap(order[i - 1], order[static_cast<size_t>(random.Below(i))]);
    }
  }
  if (count > 0 && choice.start > 1) {
    const size_t first = static_cast<size_t>(choice.start - 1) % count;
    std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(first), order.end());
  }
  return order;
}

Error LoadOpenings(const std::string& path, const GameRules& rules, const OpeningChoice& choice,
                   std::vector<stonerec::GameRecord>* openings,
                   const std::function<bool()>& stop) {
  std::vector<stonerec::GameRecord> loaded;
  std::error_code ec;
  Error read = std::filesystem::is_directory(path, ec)
                   ? ReadDirectory(path, rules, choice.moves, &loaded, stop)
                   : ReadCollection(path, rules, choice.moves, &loaded, stop);
  if (!read.ok()) return read;
  if (stop && stop()) return Error();
  if (choice.start > static_cast<int64_t>(loaded.size())) {
    return Error::Failure(ErrorCode::kRefused,
                          "-openings-start " + std::to_string(choice.start) + " is beyond the " +
                              std::to_string(loaded.size()) +
                              (loaded.size() == 1 ? " opening" : " openings") + " of -openings " +
                              path);
  }
  std::vector<stonerec::GameRecord> arranged;
  arranged.reserve(loaded.size());
  for (size_t index : OpeningSequence(loaded.size(), choice)) {
    arranged.push_back(std::move(loaded[index]));
  }
  *openings = std::move(arranged);
  return Error();
}

size_t OpeningIndex(int64_t game, bool alternate, size_t count) {
  const uint64_t k = static_cast<uint64_t>(game - 1) / (alternate ? 2 : 1);
  return static_cast<size_t>(k % count);
}

}  // namespace botwire::match::game
