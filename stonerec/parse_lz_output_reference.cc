/*
 * Turns analysis text into candidate records by splitting it repeatedly into vectors of pieces,
 * with nothing carried over from one line to the next. Parse cuts the text into lines and hands
 * those holding "->" to ReadCandidate, which cuts at "(" and passes the prior part on to
 * ReadPriorAndLine. Both public readers share this path and differ only in with_lcb. The pieces
 * are views, so a text made by ReplaceAll must outlive what is cut from it.
 */
#include "stonerec/parse_lz_output_reference.h"

#include <string>
#include <vector>

#include "stonerec/util.h"
#include "textutil/number.h"
#include "textutil/strings.h"
#include "textutil/unicode.h"

namespace stonerec {
namespace {

constexpr int64_t kDefaultLimit = 10;

// Piece `i` of `pieces`, or the empty text when there are fewer.
std::string_view PieceOr(const std::vector<std::string_view>& pieces,
                         std::size_t i) {
  return i < pieces.size() ? pieces[i] : std::string_view();
}

int64_t ReadInt(std::string_view text) {
  int64_t value = 0;
  // The status decides the result, so whatever a failed parse leaves in value is not used.
  if (textutil::ParseInt64(textutil::TrimSpace(text), &value) !=
      textutil::NumberStatus::kOk) {
    return 0;
  }
  return value;
}

double ReadFloat(std::string_view text) {
  double value = 0;
  if (textutil::ParseFloat64(textutil::TrimSpace(text), &value) !=
      textutil::NumberStatus::kOk) {
    return 0;
  }
  return value;
}

// The prior and the line of play, from the part "N: PRIOR%) PV: ...".
void ReadPriorAndLine(std::string_view part, int64_t size, int64_t limit,
                      AIOutput* out) {
  // Named, not a temporary, because pieces and words point into it until the loop ends.
  const std::string rest = textutil::ReplaceAll(part, "N:", "");
  const std::vector<std::string_view> pieces = textutil::Split(rest, "%)");
  out->Chance = ReadFloat(pieces[0]);
  const std::vector<std::string_view> words =
      textutil::SplitFields(textutil::TrimSpace(PieceOr(pieces, 1)));
  if (words.empty() || words[0] != "PV:") return;
  for (std::size_t i = 1; i < words.size(); ++i) {
    // Compared as signed, so that a limit of -1 stops before the first move; as unsigned it would
    // be huge.
    if (static_cast<int64_t>(out->Diagram.size()) >= limit) break;
    const auto [x, y] = StoneToXY(words[i], size);
    out->Diagram.push_back(CoorToSgfNode(x, y));
  }
}

AIOutput ReadCandidate(std::string_view line, int64_t size, int64_t limit,
                       bool with_lcb) {
  AIOutput out;
  const std::vector<std::string_view> sides = textutil::Split(line, "->");
  out.Select = std::string(textutil::TrimSpace(sides[0]));
  // sides[1] exists because Parse passes only lines that hold "->".
  const std::vector<std::string_view> parts =
      textutil::Split(textutil::TrimSpace(sides[1]), "(");
  out.Times = ReadInt(parts[0]);
  // "V:" goes first: "V%):5%)" holds none yet, so only "%)" is removed, and the "V:5" left over
  // reads as 0.
  out.WineRate = ReadFloat(textutil::ReplaceAll(
      textutil::ReplaceAll(PieceOr(parts, 1), "V:", ""), "%)", ""));
  std::size_t prior = 2;
  // The bound takes part 2 and pushes the prior to part 3.
  if (with_lcb) {
    const std::string bound =
        textutil::ReplaceAll(PieceOr(parts, 2), "LCB:", "");
    out.LCB = ReadFloat(textutil::Split(bound, "%)")[0]);
    prior = 3;
  }
  ReadPriorAndLine(PieceOr(parts, prior), size, limit, &out);
  return out;
}

LZOutput Parse(std::string_view text, int64_t size,
               std::initializer_list<int64_t> limit, bool with_lcb) {
  const int64_t most = limit.size() > 0 ? *limit.begin() : kDefaultLimit;
  LZOutput result{{}, 0};
  for (std::string_view line : textutil::Split(text, "\n")) {
    if (line.find("->") == std::string_view::npos) continue;
    result.first.push_back(ReadCandidate(line, size, most, with_lcb));
    // Set by the first record only, so a higher rate further down does not replace it.
    if (result.first.size() == 1) result.second = result.first[0].WineRate;
  }
  return result;
}

}  // namespace

LZOutput ParseLZOutputReference(std::string_view text, int64_t size,
                                std::initializer_list<int64_t> limit) {
  return Parse(text, size, limit, /*with_lcb=*/false);
}

LZOutput ParseLZOutputV17Reference(std::string_view text, int64_t size,
                                   std::initializer_list<int64_t> limit) {
  return Parse(text, size, limit, /*with_lcb=*/true);
}

}  // namespace stonerec
