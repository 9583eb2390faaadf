#include "stonerec/sgfparser.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "stonerec/constants.h"
#include "stonerec/sgf_tokenizer.h"
#include "stonerec/util.h"
#include "textutil/number.h"

namespace stonerec {

namespace {

// A property's values as the handlers see them: brackets stripped and
// cleaned. Each view points into the text or into the parser's scratch
// strings, which stay put while the handler runs.
using Values = std::span<const std::string_view>;

// A property handler: the record, the current node, the values (at least
// one) and the identifier.
using Handler = void (*)(Kifu&, Node*, Values, std::string_view);

void setup(Kifu&, Node* current, Values values, std::string_view identifier) {
  const int64_t color = identifier == "AB" ? Black : White;
  for (std::string_view value : values) {
    Node stone;
    stone.X = StrToASCII(value, 0);
    stone.Y = StrToASCII(value, 1);
    stone.C = color;
    current->AddSetup(std::move(stone));
  }
}

void node(Kifu& kifu, Node* current, Values values,
          std::string_view identifier) {
  current->C = identifier == "B" ? Black : White;
  // StrToASCII gives -1 for "" and "tt" alike, whatever the board size.
  const std::string_view point = values.front();
  current->X = StrToASCII(point, 0);
  current->Y = StrToASCII(point, 1);
  // Bounded by the length of the text, so it cannot overflow.
  ++kifu.NodeCount;
}

void kifuInfo(Kifu& kifu, Node*, Values values, std::string_view identifier) {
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

void comment(Kifu&, Node* current, Values values, std::string_view) {
  current->Comment.clear();
  for (std::string_view value : values) current->Comment += value;
}

// The identifiers with a handler. Filled before the first use and never
// changed; FindHandler below is the lookup the reader makes. The moves
// come first: nearly every property of a real record is one.
constexpr std::array<std::pair<std::string_view, Handler>, 8> properties = {{
    {"B", node},
    {"W", node},
    {"AB", setup},
    {"AW", setup},
    {"SZ", kifuInfo},
    {"KM", kifuInfo},
    {"HA", kifuInfo},
    {"C", comment},
}};

// The handler of `identifier`, or nullptr.
Handler FindHandler(std::string_view identifier) {
  for (const auto& [name, handler] : properties) {
    if (name == identifier) return handler;
  }
  return nullptr;
}

}  // namespace

Kifu ParseSgfTokens(std::string_view sgf, SgfTokenSource* source) {
  // SgfStr is filled last: glibc answers a request of 1 KiB or more by
  // first merging every small freed block into larger free chunks. Made
  // first, the copy would break up the blocks that the previous record
  // left behind just before this record's nodes and properties ask for
  // blocks of those very sizes.
  Kifu kifu = NewKifu(std::string());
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
  // (scratch[i] belongs to its i-th value); reused for every property so
  // that the strings keep their storage.
  std::vector<std::string> scratch;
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
      // The token's raw values become the handlers' values in place.
      const std::span<std::string_view> values(
          token.values.data() + property.first_value, property.value_count);
      if (scratch.size() < values.size()) scratch.resize(values.size());
      for (size_t i = 0; i < values.size(); ++i) {
        values[i] = source->Clean(values[i], &scratch[i]);
      }
      if (Handler handler = FindHandler(property.identifier)) {
        handler(kifu, current, values, property.identifier);
      } else {
        // Made in place; a second property of the same identifier in
        // the node (rare) replaces the first one's values.
        auto [entry, fresh] = current->Info.emplace(
            std::piecewise_construct,
            std::forward_as_tuple(property.identifier),
            std::forward_as_tuple(values.begin(), values.end()));
        if (!fresh) entry->second.assign(values.begin(), values.end());
      }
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

}  // namespace stonerec
