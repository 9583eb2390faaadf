#include "stonerec/sgfparser.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stonerec/constants.h"
#include "stonerec/sgf_tokenizer.h"
#include "stonerec/util.h"
#include "textutil/number.h"

namespace stonerec {

namespace {

// A property handler: the record, the current node, the cleaned values (at
// least one) and the identifier.
using Handler = void (*)(Kifu&, Node*, const std::vector<std::string>&,
                         std::string_view);

void setup(Kifu&, Node* current, const std::vector<std::string>& values,
           std::string_view identifier) {
  const int64_t color = identifier == "AB" ? Black : White;
  for (const std::string& value : values) {
    Node stone;
    stone.X = StrToASCII(value, 0);
    stone.Y = StrToASCII(value, 1);
    stone.C = color;
    current->AddSetup(std::move(stone));
  }
}

void node(Kifu& kifu, Node* current, const std::vector<std::string>& values,
          std::string_view identifier) {
  current->C = identifier == "B" ? Black : White;
  // StrToASCII gives -1 for "" and "tt" alike, whatever the board size.
  const std::string& point = values.front();
  current->X = StrToASCII(point, 0);
  current->Y = StrToASCII(point, 1);
  // Bounded by the length of the text, so it cannot overflow.
  ++kifu.NodeCount;
}

void kifuInfo(Kifu& kifu, Node*, const std::vector<std::string>& values,
              std::string_view identifier) {
  const std::string& value = values.front();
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

void comment(Kifu&, Node* current, const std::vector<std::string>& values,
             std::string_view) {
  current->Comment.clear();
  for (const std::string& value : values) current->Comment += value;
}

// The identifiers with a handler; fixed at compile time.
constexpr std::array<std::pair<std::string_view, Handler>, 8> properties = {{
    {"AB", setup},
    {"AW", setup},
    {"B", node},
    {"W", node},
    {"SZ", kifuInfo},
    {"KM", kifuInfo},
    {"HA", kifuInfo},
    {"C", comment},
}};

Handler FindHandler(std::string_view identifier) {
  // Most identifiers are "B" or "W": compare the first byte before the
  // whole text.
  for (const auto& [name, handler] : properties) {
    if (name[0] == identifier[0] && name == identifier) return handler;
  }
  return nullptr;
}

}  // namespace

Kifu ParseSgfTokens(std::string_view sgf, SgfTokenSource* source) {
  Kifu kifu = NewKifu(std::string(sgf));
  Node* current = nullptr;
  // Nodes where open variations branch off; an entry may be null (a "("
  // before any node). Grows with the number of "(", never by recursion.
  std::vector<Node*> stack;
  SgfToken token;
  // Reused for every property so that its strings keep their storage.
  std::vector<std::string> values;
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
      values.resize(property.value_count);
      for (size_t i = 0; i < property.value_count; ++i) {
        source->Clean(token.values[property.first_value + i], &values[i]);
      }
      if (Handler handler = FindHandler(property.identifier)) {
        handler(kifu, current, values, property.identifier);
      } else {
        current->Info[std::string(property.identifier)] = values;
      }
    }
  }
  kifu.CurNode = kifu.Root.get();
  kifu.CurPos = NewPosition(kifu.Size);
  return kifu;
}

Kifu ParseSgf(std::string_view sgf) {
  SgfTokenizer tokenizer(sgf);
  return ParseSgfTokens(sgf, &tokenizer);
}

}  // namespace stonerec
