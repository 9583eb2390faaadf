// The SGF reader on arbitrary bytes.
//
// Differential: the linear tokenizer must give the very tokens, properties
// and values (same places in the text) and the same cleaned values as the
// plain regular-expression form, and ParseSgf the same record as
// ParseSgfRegex. The reference takes time quadratic in the length on some
// texts, so it is skipped above kMaxReference bytes; run with
// -max_len=4096 to keep every input within it.
//
// Invariants of every record: the tree is well linked, NodeCount is at
// least the number of nodes holding a move, set-up stones are bare leaves,
// CurPos matches Size, and EachNode walks the chain of first children to
// its end (or to the step at which the visitor stops it). ReadSgf gives
// the same record, and an error exactly when a move or stone is off the
// board (or a rectangle expands too far).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "stonerec/kifu.h"
#include "stonerec/node.h"
#include "stonerec/postion.h"
#include "stonerec/sgf_reference.h"
#include "stonerec/sgf_token.h"
#include "stonerec/sgf_tokenizer.h"
#include "stonerec/sgfparser.h"

namespace {

constexpr size_t kMaxReference = 8192;

using stonerec::Kifu;
using stonerec::Node;

// Offset of `view` in `text`, which it must point into.
size_t At(std::string_view text, std::string_view view) {
  return static_cast<size_t>(view.data() - text.data());
}

bool SameView(std::string_view text, std::string_view a, std::string_view b) {
  return a.size() == b.size() && At(text, a) == At(text, b);
}

void CompareTokens(std::string_view text) {
  stonerec::SgfTokenizer fast(text);
  stonerec::SgfRegexTokenizer plain(text);
  stonerec::SgfToken a, b;
  std::string clean_a, clean_b;
  while (true) {
    const bool more = fast.Next(&a);
    FUZZ_CHECK(more == plain.Next(&b));
    if (!more) return;
    FUZZ_CHECK(a.kind == b.kind);
    FUZZ_CHECK(SameView(text, a.text, b.text));
    FUZZ_CHECK(a.properties.size() == b.properties.size());
    for (size_t i = 0; i < a.properties.size(); ++i) {
      FUZZ_CHECK(SameView(text, a.properties[i].identifier, b.properties[i].identifier));
      FUZZ_CHECK(a.properties[i].first_value == b.properties[i].first_value);
      FUZZ_CHECK(a.properties[i].value_count == b.properties[i].value_count);
      FUZZ_CHECK(a.properties[i].value_count >= 1);
    }
    FUZZ_CHECK(a.values.size() == b.values.size());
    for (size_t i = 0; i < a.values.size(); ++i) {
      FUZZ_CHECK(SameView(text, a.values[i], b.values[i]));
      FUZZ_CHECK(fast.Clean(a.values[i], &clean_a) ==
                 plain.Clean(b.values[i], &clean_b));
    }
  }
}

bool SameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameMove(const Node& a, const Node& b) { return a.X == b.X && a.Y == b.Y && a.C == b.C; }

// A coordinate as StrToASCII gives it: a byte minus 'a', or -1.
bool IsCoordinate(int64_t v) { return v >= -97 && v <= 255 - 97; }

void CheckSetupStone(const Node& stone) {
  FUZZ_CHECK(stone.C == 1 || stone.C == -1);
  FUZZ_CHECK(IsCoordinate(stone.X) && IsCoordinate(stone.Y));
  FUZZ_CHECK(stone.Parent == nullptr && stone.Childrens.empty() && stone.Steup.empty());
  FUZZ_CHECK(stone.Info.empty() && stone.Comment.empty() && stone.LastSelect == 0);
}

// Walks both trees side by side without recursion, checks each node of
// `a` and that `b` holds the same; returns the number of nodes of `a` with
// a move.
int64_t CompareTrees(const Node* a, const Node* b) {
  int64_t moves = 0;
  std::vector<std::pair<const Node*, const Node*>> pending{{a, b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    FUZZ_CHECK(x->C == 0 || x->C == 1 || x->C == -1);
    if (x->C == 0) {
      FUZZ_CHECK(x->X == 0 && x->Y == 0);
    } else {
      ++moves;
      FUZZ_CHECK(IsCoordinate(x->X) && IsCoordinate(x->Y));
    }
    FUZZ_CHECK(x->LastSelect == 0);
    for (const Node& stone : x->Steup) CheckSetupStone(stone);
    if (y == nullptr) {
      for (const auto& child : x->Childrens) {
        FUZZ_CHECK(child != nullptr && child->Parent == x);
        pending.push_back({child.get(), nullptr});
      }
      continue;
    }
    FUZZ_CHECK(SameMove(*x, *y));
    FUZZ_CHECK(x->Comment == y->Comment);
    FUZZ_CHECK(x->Info == y->Info);
    FUZZ_CHECK(x->Steup.size() == y->Steup.size());
    for (size_t i = 0; i < x->Steup.size(); ++i) FUZZ_CHECK(SameMove(x->Steup[i], y->Steup[i]));
    FUZZ_CHECK(x->Childrens.size() == y->Childrens.size());
    for (size_t i = 0; i < x->Childrens.size(); ++i) {
      const Node* cx = x->Childrens[i].get();
      const Node* cy = y->Childrens[i].get();
      FUZZ_CHECK(cx != nullptr && cx->Parent == x);
      FUZZ_CHECK(cy != nullptr && cy->Parent == y);
      pending.push_back({cx, cy});
    }
  }
  return moves;
}

void CheckRecord(const Kifu& kifu, std::string_view sgf, const Kifu* reference) {
  FUZZ_CHECK(kifu.Root != nullptr);
  FUZZ_CHECK(kifu.Root->Parent == nullptr);
  FUZZ_CHECK(kifu.CurNode == kifu.Root.get());
  FUZZ_CHECK(kifu.SgfStr == sgf);
  FUZZ_CHECK(std::isnan(kifu.Komi) ||
             static_cast<double>(static_cast<float>(kifu.Komi)) == kifu.Komi);
  FUZZ_CHECK(kifu.CurPos.Size == kifu.Size);
  const bool held = kifu.Size >= -stonerec::kMaxSchemaSide && kifu.Size <= stonerec::kMaxSchemaSide;
  FUZZ_CHECK(kifu.CurPos.Schema.size() ==
             (held ? static_cast<size_t>(kifu.Size * kifu.Size) : size_t{0}));

  const int64_t moves =
      CompareTrees(kifu.Root.get(), reference != nullptr ? reference->Root.get() : nullptr);
  FUZZ_CHECK(kifu.NodeCount >= moves);
  if (reference != nullptr) {
    FUZZ_CHECK(kifu.Size == reference->Size);
    FUZZ_CHECK(kifu.Handicap == reference->Handicap);
    FUZZ_CHECK(SameDouble(kifu.Komi, reference->Komi));
    FUZZ_CHECK(kifu.NodeCount == reference->NodeCount);
    FUZZ_CHECK(kifu.CurPos.Schema.size() == reference->CurPos.Schema.size());
  }
}

// True when every move (but a pass) and every set-up stone of the tree is
// on the Size by Size board.
bool AllOnBoard(const Kifu& kifu) {
  const auto on = [&kifu](int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < kifu.Size && y < kifu.Size;
  };
  std::vector<const Node*> pending{kifu.Root.get()};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    for (const Node& stone : node->Steup) {
      if (!on(stone.X, stone.Y)) return false;
    }
    if (node->C != 0 && !(node->X == -1 && node->Y == -1) && !on(node->X, node->Y)) return false;
    for (const auto& child : node->Childrens) pending.push_back(child.get());
  }
  return true;
}

void CheckReadSgf(std::string_view sgf, const Kifu& kifu) {
  Kifu checked;
  const botwire::Error error = stonerec::ReadSgf(sgf, &checked);
  CheckRecord(checked, sgf, &kifu);
  if (error.text().ends_with(" expands to too many points")) return;
  FUZZ_CHECK(error.ok() == AllOnBoard(kifu));
  FUZZ_CHECK(error.ok() || error.text().find(" is off the ") != std::string::npos);
}

// EachNode visits Root, its first child, that one's first child and so on,
// with steps 0, 1, 2, ..., and stops after the last or at `stop_at`.
void CheckWalk(const Kifu& kifu, int64_t stop_at) {
  std::vector<const Node*> chain;
  for (const Node* n = kifu.Root.get(); n != nullptr; n = n->GetChild()) chain.push_back(n);
  int64_t calls = 0;
  kifu.EachNode([&](Node* node, int64_t step) {
    FUZZ_CHECK(step == calls);
    FUZZ_CHECK(static_cast<size_t>(step) < chain.size() && node == chain[step]);
    ++calls;
    return step == stop_at;
  });
  const int64_t length = static_cast<int64_t>(chain.size());
  FUZZ_CHECK(calls == (stop_at < length ? stop_at + 1 : length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view sgf(reinterpret_cast<const char*>(data), size);
  const Kifu kifu = stonerec::ParseSgf(sgf);
  if (size <= kMaxReference) {
    CompareTokens(sgf);
    const Kifu reference = stonerec::ParseSgfRegex(sgf);
    CheckRecord(kifu, sgf, &reference);
  } else {
    CheckRecord(kifu, sgf, nullptr);
  }
  CheckReadSgf(sgf, kifu);
  // The stop step varies with the input without taking any of its bytes.
  CheckWalk(kifu, static_cast<int64_t>(size % 5));
  CheckWalk(kifu, INT64_MAX);
  return 0;
}
