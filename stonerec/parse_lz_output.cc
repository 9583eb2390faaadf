#include "stonerec/parse_lz_output.h"

#include <string>
#include <vector>

#include "stonerec/util.h"
#include "textutil/number.h"
#include "textutil/unicode.h"
#include "textutil/utf8.h"

// Each candidate line is cut at its separators from the left, one piece at
// a time, as views into the text. Removing a label copies the piece into a
// buffer that the call keeps from line to line, so that nothing is
// allocated but what the records keep.

namespace stonerec {
namespace {

constexpr int64_t kDefaultLimit = 10;

// Kept from line to line by one call.
struct Buffers {
  std::string first;   // the pieces of Remove
  std::string second;
  std::vector<std::string_view> moves;  // the kept words of a line of play
};

// The text of `*rest` before its first `sep`; what follows the separator
// is left in `*rest`, or nothing when there is no separator.
std::string_view Cut(std::string_view* rest, std::string_view sep) {
  const std::size_t at = rest->find(sep);
  const std::string_view piece = rest->substr(0, at);
  *rest = at == std::string_view::npos ? std::string_view()
                                       : rest->substr(at + sep.size());
  return piece;
}

// `text` without any of the non-overlapping occurrences of `label` found
// from the left: `text` itself when it holds none, else a view of
// `*buffer`, which then holds the rest.
std::string_view Remove(std::string_view text, std::string_view label,
                        std::string* buffer) {
  std::size_t hit = text.find(label);
  if (hit == std::string_view::npos) return text;
  buffer->clear();
  std::size_t start = 0;
  for (; hit != std::string_view::npos; hit = text.find(label, start)) {
    buffer->append(text, start, hit - start);
    start = hit + label.size();
  }
  buffer->append(text, start);
  return *buffer;
}

int64_t ReadInt(std::string_view text) {
  int64_t value = 0;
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

// The next word of `*rest`, cut as textutil::SplitFields cuts words, and
// removed from it with the white space before it; empty when no word is
// left. Only the words that are kept are looked at: a line of play is
// often longer than the limit.
std::string_view NextWord(std::string_view* rest) {
  const auto space_at = [rest](std::size_t at, std::size_t* size) {
    const auto byte = static_cast<unsigned char>((*rest)[at]);
    if (byte < 0x80) {
      *size = 1;
      return byte == ' ' || (byte >= '\t' && byte <= '\r');
    }
    const textutil::Rune r = textutil::DecodeRune(rest->substr(at));
    *size = r.size;
    return r.valid && textutil::IsSpace(r.code);
  };
  std::size_t at = 0;
  std::size_t size = 0;
  while (at < rest->size() && space_at(at, &size)) at += size;
  const std::size_t start = at;
  while (at < rest->size() && !space_at(at, &size)) at += size;
  const std::string_view word = rest->substr(start, at - start);
  rest->remove_prefix(at);
  return word;
}

// The prior and the line of play from the part "N: PRIOR%) PV: MOVE ...".
void ReadPriorAndLine(std::string_view part, int64_t size, int64_t limit,
                      Buffers* buffers, AIOutput* out) {
  std::string_view pieces = Remove(part, "N:", &buffers->first);
  out->Chance = ReadFloat(Cut(&pieces, "%)"));
  std::string_view line = Cut(&pieces, "%)");
  if (NextWord(&line) != "PV:") return;
  std::vector<std::string_view>& moves = buffers->moves;
  moves.clear();
  while (static_cast<int64_t>(moves.size()) < limit) {
    const std::string_view move = NextWord(&line);
    if (move.empty()) break;
    moves.push_back(move);
  }
  out->Diagram.reserve(moves.size());
  for (std::string_view move : moves) {
    const auto [x, y] = StoneToXY(move, size);
    out->Diagram.push_back(CoorToSgfNode(x, y));
  }
}

// One line that holds "->".
AIOutput ReadCandidate(std::string_view line, int64_t size, int64_t limit,
                       bool with_lcb, Buffers* buffers) {
  AIOutput out;
  out.Select = textutil::TrimSpace(Cut(&line, "->"));
  // The text up to a second "->", cut into its parts at every "(".
  std::string_view parts = Cut(&line, "->");
  out.Times = ReadInt(Cut(&parts, "("));
  // "V:" goes before "%)": the order decides what is left of texts such as
  // "V%):".
  out.WineRate =
      ReadFloat(Remove(Remove(Cut(&parts, "("), "V:", &buffers->first), "%)",
                       &buffers->second));
  if (with_lcb) {
    std::string_view pieces =
        Remove(Cut(&parts, "("), "LCB:", &buffers->first);
    out.LCB = ReadFloat(Cut(&pieces, "%)"));
  }
  ReadPriorAndLine(Cut(&parts, "("), size, limit, buffers, &out);
  return out;
}

LZOutput Parse(std::string_view text, int64_t size,
               std::initializer_list<int64_t> limit, bool with_lcb) {
  const int64_t most = limit.size() > 0 ? *limit.begin() : kDefaultLimit;
  LZOutput result{{}, 0};
  Buffers buffers;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.find("->") == std::string_view::npos) continue;
    result.first.push_back(ReadCandidate(line, size, most, with_lcb, &buffers));
  }
  if (!result.first.empty()) result.second = result.first[0].WineRate;
  return result;
}

}  // namespace

LZOutput ParseLZOutput(std::string_view text, int64_t size,
                       std::initializer_list<int64_t> limit) {
  return Parse(text, size, limit, /*with_lcb=*/false);
}

LZOutput ParseLZOutputV17(std::string_view text, int64_t size,
                          std::initializer_list<int64_t> limit) {
  return Parse(text, size, limit, /*with_lcb=*/true);
}

}  // namespace stonerec
