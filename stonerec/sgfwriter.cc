#include "stonerec/sgfwriter.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "stonerec/constants.h"
#include "stonerec/util.h"
#include "textutil/utf8.h"

namespace stonerec {
namespace {

// Appends "[text]" with the text made valid UTF-8 and "]" and "\" escaped.
void appendValue(std::string* out, std::string_view text) {
  const std::string valid = textutil::ValidUtf8(text);
  out->push_back('[');
  for (char c : valid) {
    if (c == ']' || c == '\\') out->push_back('\\');
    out->push_back(c);
  }
  // A value whose last character is a backslash (here an escaped one) is
  // where a reader that ends values at the first "]" not after a backslash
  // runs on into the next property. A soft line break ends it instead and
  // reads as nothing.
  if (!valid.empty() && valid.back() == '\\') out->append("\\\n");
  out->push_back(']');
}

void appendProperty(std::string* out, std::string_view id,
                    std::string_view text) {
  out->append(id);
  appendValue(out, text);
}

// Like appendProperty, but nothing at all for an empty text.
void appendText(std::string* out, std::string_view id, std::string_view text) {
  if (!text.empty()) appendProperty(out, id, text);
}

// A pass is the empty point: "tt" is a point of its own on boards larger
// than 19 lines.
std::string point(int64_t x, int64_t y) {
  if (x == -1 && y == -1) return std::string();
  return CoorToSgfNode(x, y);
}

// The shortest decimal that a single-precision reader turns into the float
// nearest to `komi`. A komi beyond the float range has no such text; it is
// written at double precision instead.
std::string komiText(double komi) {
  char buffer[64];
  std::to_chars_result r;
  if (std::isfinite(komi) &&
      std::fabs(komi) > std::numeric_limits<float>::max()) {
    r = std::to_chars(buffer, buffer + sizeof buffer, komi);
  } else {
    r = std::to_chars(buffer, buffer + sizeof buffer,
                      static_cast<float>(komi));
  }
  return std::string(buffer, r.ptr);
}

void appendStones(std::string* out, const RecordNode& node, int64_t color) {
  bool first = true;
  for (const RecordStone& stone : node.Setup) {
    if (stone.C != color) continue;
    if (first) out->append(color == Black ? "AB" : "AW");
    first = false;
    out->push_back('[');
    out->append(point(stone.X, stone.Y));
    out->push_back(']');
  }
}

void appendTerritory(std::string* out, const std::vector<RecordStone>& marks, int64_t color) {
  bool first = true;
  for (const RecordStone& mark : marks) {
    if (mark.C != color) continue;
    if (first) out->append(color == Black ? "TB" : "TW");
    first = false;
    out->push_back('[');
    out->append(point(mark.X, mark.Y));
    out->push_back(']');
  }
}

void appendNode(std::string* out, const RecordNode& node,
                const std::vector<RecordStone>& territory) {
  appendStones(out, node, Black);
  appendStones(out, node, White);
  if (node.C == Black || node.C == White) {
    out->append(node.C == Black ? "B[" : "W[");
    out->append(point(node.X, node.Y));
    out->push_back(']');
    appendText(out, node.C == Black ? "BL" : "WL", node.TimeLeft);
    appendText(out, node.C == Black ? "OB" : "OW", node.OvertimeLeft);
  }
  appendTerritory(out, territory, Black);
  appendTerritory(out, territory, White);
  appendText(out, "C", node.Comment);
}

}  // namespace

std::string WriteSgf(const GameRecord& game) {
  static const std::vector<RecordStone> kNoMarks;
  std::string out = "(;FF[4]GM[1]CA[UTF-8]";
  appendText(&out, "AP", game.Application);
  out += "SZ[" + std::to_string(game.Size) + "]";
  out += "KM[" + komiText(game.Komi) + "]";
  if (game.Handicap != 0) {
    out += "HA[" + std::to_string(game.Handicap) + "]";
  }
  appendText(&out, "PB", game.Black);
  appendText(&out, "PW", game.White);
  appendText(&out, "DT", game.Date);
  appendText(&out, "RE", game.Result);
  appendText(&out, "RU", game.Rules);
  appendText(&out, "TM", game.MainTime);
  appendText(&out, "OT", game.Overtime);
  for (size_t i = 0; i < game.Nodes.size(); ++i) {
    if (i > 0) out += "\n;";
    const bool last = i + 1 == game.Nodes.size();
    appendNode(&out, game.Nodes[i], last ? game.Territory : kNoMarks);
  }
  out += ")\n";
  return out;
}

GameRecord MainLineOf(const Kifu& kifu) {
  GameRecord game;
  game.Size = kifu.Size;
  game.Komi = kifu.Komi;
  game.Handicap = kifu.Handicap;
  kifu.EachNode([&](Node* node, int64_t) {
    RecordNode& record = game.Nodes.emplace_back();
    record.Setup.reserve(node->Steup.size());
    for (const Node& stone : node->Steup) {
      record.Setup.push_back(RecordStone{stone.C, stone.X, stone.Y});
    }
    record.C = node->C;
    record.X = node->X;
    record.Y = node->Y;
    return false;
  });
  return game;
}

}  // namespace stonerec
