#include "stonerec/sgfparser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "stonerec/constants.h"
#include "stonerec/sgf_text.h"
#include "stonerec/sgf_tokenizer.h"
#include "stonerec/util.h"
#include "textutil/number.h"
#include "textutil/utf8.h"

namespace stonerec {

namespace {

using botwire::Error;

// The largest board on which "tt" is a pass.
constexpr int64_t kPassTtSize = 19;

// Points a record may expand from rectangles: per byte of text, and
// beyond that. Real records clear or fill a whole board now and then, each
// time among many other bytes (a collection of problems that each start
// with "AE[aa:ss]" stays below 10 points per byte); hostile text cannot
// make a node of some 170 bytes for each point of a 256x256 rectangle
// from every seven bytes.
constexpr uint64_t kRectanglePointsPerByte = 16;
constexpr uint64_t kRectanglePointsExtra = 4096;

// A property's values as the handlers see them: brackets stripped, cleaned
// and, for text properties, read as text. Each view points into the text
// or into the parser's scratch strings, which stay put while the handler
// runs.
using Values = std::span<const std::string_view>;

// What one call of the reader keeps besides the record.
struct Reading {
  Kifu& kifu;
  // Nodes whose move was written "tt", and set-up stones (node, index in
  // Steup) written so: points or passes by the final Size.
  std::unordered_set<Node*> tt_moves;
  std::vector<std::pair<Node*, size_t>> tt_stones;
  uint64_t rectangle_points_left;
  std::string* problem;  // may be null
};

// A property handler: the reading, the current node, the values (at least
// one) and the identifier.
using Handler = void (*)(Reading&, Node*, Values, std::string_view);

// The nodes between `node` and the root of its tree.
int64_t Depth(const Node* node) {
  int64_t depth = 0;
  for (; node->Parent != nullptr; node = node->Parent) ++depth;
  return depth;
}

// One coordinate of a corner: the byte minus 'a' ("t" is 19 here).
int64_t Corner(char c) { return int64_t{static_cast<unsigned char>(c)} - 'a'; }

// Calls add(x, y) for each point of `value` in a set-up property: the
// points of a rectangle "ab:cd", else the value's one point. False when a
// rectangle is beyond what the record may still expand (nothing added).
template <typename Add>
bool EachPoint(Reading& reading, std::string_view value, Add add) {
  if (value.size() != 5 || value[2] != ':') {
    add(StrToASCII(value, 0), StrToASCII(value, 1));
    return true;
  }
  const int64_t x0 = std::min(Corner(value[0]), Corner(value[3]));
  const int64_t x1 = std::max(Corner(value[0]), Corner(value[3]));
  const int64_t y0 = std::min(Corner(value[1]), Corner(value[4]));
  const int64_t y1 = std::max(Corner(value[1]), Corner(value[4]));
  // At most 256 by 256.
  const auto points = static_cast<uint64_t>((x1 - x0 + 1) * (y1 - y0 + 1));
  if (points > reading.rectangle_points_left) return false;
  reading.rectangle_points_left -= points;
  for (int64_t y = y0; y <= y1; ++y) {
    for (int64_t x = x0; x <= x1; ++x) add(x, y);
  }
  return true;
}

// Appends the letter of coordinate `v` as a message shows it: the
// character 'a' + v, where a control character (or none) is U+FFFD so that
// record bytes cannot steer a terminal.
void AppendLetter(std::string* out, int64_t v) {
  const int64_t code = 'a' + v;
  const bool shown = (code > 0x20 && code < 0x7f) || code > 0x9f;
  textutil::AppendRune(out, shown ? code : 0xfffd);
}

// A point as a message shows it: its two letters, without the letter of a
// coordinate -1 (so a pass, or "tt" read as one, is "").
std::string PointText(int64_t x, int64_t y) {
  std::string out;
  for (int64_t v : {x, y}) {
    if (v != -1) AppendLetter(&out, v);
  }
  return out;
}

void NoteTooManyPoints(Reading& reading, const Node* current,
                       std::string_view value, std::string_view identifier) {
  if (reading.problem == nullptr || !reading.problem->empty()) return;
  std::string& out = *reading.problem;
  out.append(identifier).push_back('[');
  for (size_t i = 0; i < value.size(); ++i) {
    if (i == 2) {
      out.push_back(':');
    } else {
      AppendLetter(&out, Corner(value[i]));
    }
  }
  out += "] in node " + std::to_string(Depth(current)) +
         " expands to too many points";
}

void setup(Reading& reading, Node* current, Values values,
           std::string_view identifier) {
  const int64_t color = identifier == "AB" ? Black : White;
  for (std::string_view value : values) {
    if (value == "tt") reading.tt_stones.emplace_back(current, current->Steup.size());
    const bool added = EachPoint(reading, value, [&](int64_t x, int64_t y) {
      Node stone;
      stone.X = x;
      stone.Y = y;
      stone.C = color;
      current->AddSetup(std::move(stone));
    });
    if (!added) NoteTooManyPoints(reading, current, value, identifier);
  }
}

// "AE" goes to Info like any property, with its rectangles written out
// point by point.
void clearPoints(Reading& reading, Node* current, Values values,
                 std::string_view identifier) {
  std::vector<std::string> points;
  for (std::string_view value : values) {
    if (value.size() != 5 || value[2] != ':') {
      points.emplace_back(value);
      continue;
    }
    const bool added = EachPoint(reading, value, [&](int64_t x, int64_t y) {
      points.push_back(CoorToSgfNode(x, y));
    });
    if (!added) NoteTooManyPoints(reading, current, value, identifier);
  }
  current->Info[std::string(identifier)] = std::move(points);
}

void node(Reading& reading, Node* current, Values values,
          std::string_view identifier) {
  // A move written over a "tt" one no longer waits for the board size.
  if (current->C != 0 && current->X == -1 && current->Y == -1) {
    reading.tt_moves.erase(current);
  }
  current->C = identifier == "B" ? Black : White;
  const std::string_view point = values.front();
  if (point == "tt") reading.tt_moves.insert(current);
  // StrToASCII gives -1 for "" and "tt" alike: the end of the reading
  // turns "tt" into a point on a large board.
  current->X = StrToASCII(point, 0);
  current->Y = StrToASCII(point, 1);
  // Bounded by the length of the text, so it cannot overflow.
  ++reading.kifu.NodeCount;
}

void kifuInfo(Reading& reading, Node*, Values values,
              std::string_view identifier) {
  Kifu& kifu = reading.kifu;
  const std::string_view value = values.front();
  if (identifier == "SZ") {
    int64_t size = 0;
    bool ok = textutil::ParseInt64(value, &size) == textutil::NumberStatus::kOk;
    kifu.Size = ok ? size : 19;
  } else if (identifier == "KM") {
    float komi = 0;
    bool ok =
        textutil::ParseFloat32(value, &komi) == textutil::NumberStatus::kOk;
    kifu.Komi = ok ? static_cast<double>(komi) : 7.5;
  } else {
    int64_t handicap = 0;
    bool ok =
        textutil::ParseInt64(value, &handicap) == textutil::NumberStatus::kOk;
    kifu.Handicap = ok ? handicap : 0;
  }
}

void comment(Reading&, Node* current, Values values, std::string_view) {
  current->Comment.clear();
  for (std::string_view value : values) current->Comment += value;
}

// The identifiers with a handler. Filled before the first use and never
// changed; FindHandler below is the lookup the reader makes. The moves
// come first: nearly every property of a real record is one.
constexpr std::array<std::pair<std::string_view, Handler>, 9> properties = {{
    {"B", node},
    {"W", node},
    {"AB", setup},
    {"AW", setup},
    {"SZ", kifuInfo},
    {"KM", kifuInfo},
    {"HA", kifuInfo},
    {"C", comment},
    {"AE", clearPoints},
}};

// The handler of `identifier`, or nullptr.
Handler FindHandler(std::string_view identifier) {
  for (const auto& [name, handler] : properties) {
    if (name == identifier) return handler;
  }
  return nullptr;
}

// The capitals of `letters`: `letters` itself when it holds no lower-case
// letter, else a view of `*buffer`. Empty when it holds no capital.
std::string_view Capitals(std::string_view letters, std::string* buffer) {
  if (std::none_of(letters.begin(), letters.end(),
                   [](char c) { return c >= 'a' && c <= 'z'; })) {
    return letters;
  }
  buffer->clear();
  for (char c : letters) {
    if (c >= 'A' && c <= 'Z') buffer->push_back(c);
  }
  return *buffer;
}

// The board's points are 0..size-1 in both directions.
bool OnBoard(int64_t x, int64_t y, int64_t size) {
  return x >= 0 && x < size && y >= 0 && y < size;
}

std::string OffBoard(std::string_view property, int64_t x, int64_t y,
                     int64_t depth, int64_t size) {
  const std::string board = std::to_string(size);
  return std::string(property) + "[" + PointText(x, y) + "] in node " +
         std::to_string(depth) + " is off the " + board + "x" + board +
         " board";
}

// The first point of the tree that is off its board, in the order of the
// text's nodes (a node before its children, children in order); empty when
// every point is on it. Iterative.
std::string FirstPointOffBoard(const Kifu& kifu) {
  if (kifu.Root == nullptr) return "";
  const int64_t size = kifu.Size;
  std::vector<std::pair<const Node*, int64_t>> pending{{kifu.Root.get(), 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    for (const Node& stone : node->Steup) {
      if (!OnBoard(stone.X, stone.Y, size)) {
        return OffBoard(stone.C == Black ? "AB" : "AW", stone.X, stone.Y, depth,
                        size);
      }
    }
    const bool pass = node->X == -1 && node->Y == -1;
    if (node->C != 0 && !pass && !OnBoard(node->X, node->Y, size)) {
      return OffBoard(node->GetColor(), node->X, node->Y, depth, size);
    }
    for (size_t i = node->Childrens.size(); i-- > 0;) {
      pending.emplace_back(node->Childrens[i].get(), depth + 1);
    }
  }
  return "";
}

}  // namespace

Kifu ParseSgfTokens(std::string_view sgf, SgfTokenSource* source,
                    std::string* problem) {
  // SgfStr is filled last: glibc answers a request of 1 KiB or more by
  // first merging every small freed block into larger free chunks. Made
  // first, the copy would break up the blocks that the previous record
  // left behind just before this record's nodes and properties ask for
  // blocks of those very sizes.
  Kifu kifu = NewKifu(std::string());
  if (problem != nullptr) problem->clear();
  // No text is 2^60 bytes long, so the product cannot wrap.
  Reading reading{kifu, {}, {},
                  kRectanglePointsExtra + kRectanglePointsPerByte * sgf.size(),
                  problem};
  Node* current = nullptr;
  // Nodes where open variations branch off; an entry may be null (a "("
  // before any node). Grows with the number of "(", never by recursion.
  std::vector<Node*> stack;
  SgfToken token;
  // Room for the game information of a usual first node, so that it does
  // not grow its lists step by step in every record; each stays under the
  // 1 KiB above which glibc merges its small free blocks (see above).
  token.properties.reserve(16);
  token.values.reserve(24);
  // The cleaned copies of the values of one property that need one
  // (scratch[i] belongs to its i-th value), and the texts of those that
  // hold text; reused for every property so that the strings keep their
  // storage.
  std::vector<std::string> scratch;
  std::vector<std::string> texts;
  std::string capitals;
  while (source->Next(&token)) {
    switch (token.kind) {
      case SgfTokenKind::kOpen:
        stack.push_back(current);
        continue;
      case SgfTokenKind::kClose:
        // The bottom entry stays: every extra ")" returns to it again.
        if (stack.empty()) continue;
        current = stack.back();
        if (stack.size() > 1) stack.pop_back();
        continue;
      case SgfTokenKind::kNode:
        break;
    }
    current = current == nullptr ? kifu.Root.get() : current->AppendChild();
    for (const SgfProperty& property : token.properties) {
      const std::string_view identifier =
          Capitals(property.identifier, &capitals);
      if (identifier.empty()) continue;
      const SgfTextKind kind = SgfTextKindOf(identifier);
      // The token's raw values become the handlers' values in place.
      const std::span<std::string_view> values(
          token.values.data() + property.first_value, property.value_count);
      if (scratch.size() < values.size()) scratch.resize(values.size());
      if (kind != SgfTextKind::kRaw && texts.size() < values.size()) {
        texts.resize(values.size());
      }
      for (size_t i = 0; i < values.size(); ++i) {
        values[i] = source->Clean(values[i], &scratch[i]);
        if (kind != SgfTextKind::kRaw) {
          values[i] = SgfTextValue(values[i], kind, &texts[i]);
        }
      }
      if (Handler handler = FindHandler(identifier)) {
        handler(reading, current, values, identifier);
      } else {
        // Made in place; a second property of the same identifier in
        // the node (rare) replaces the first one's values.
        auto [entry, fresh] = current->Info.emplace(
            std::piecewise_construct, std::forward_as_tuple(identifier),
            std::forward_as_tuple(values.begin(), values.end()));
        if (!fresh) entry->second.assign(values.begin(), values.end());
      }
    }
  }
  // "tt" is the point (19, 19) on a board larger than the ones it is a
  // pass on; only the final size tells.
  if (kifu.Size > kPassTtSize) {
    for (Node* move : reading.tt_moves) move->X = move->Y = kPassTtSize;
    for (const auto& [owner, index] : reading.tt_stones) {
      owner->Steup[index].X = owner->Steup[index].Y = kPassTtSize;
    }
  }
  kifu.SgfStr.assign(sgf);
  kifu.CurNode = kifu.Root.get();
  kifu.CurPos = NewPosition(kifu.Size);
  return kifu;
}

Kifu ParseSgf(std::string_view sgf) {
  SgfTokenizer tokenizer(sgf);
  return ParseSgfTokens(sgf, &tokenizer);
}

Error ReadSgf(std::string_view sgf, Kifu* kifu) {
  SgfTokenizer tokenizer(sgf);
  std::string problem;
  *kifu = ParseSgfTokens(sgf, &tokenizer, &problem);
  if (problem.empty()) problem = FirstPointOffBoard(*kifu);
  if (!problem.empty()) return Error::Failure(std::move(problem));
  return Error();
}

}  // namespace stonerec
