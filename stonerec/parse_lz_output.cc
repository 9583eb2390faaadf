#include "stonerec/parse_lz_output.h"

#include "stonerec/util.h"
#include "textutil/number.h"
#include "textutil/unicode.h"
#include "textutil/utf8.h"

namespace stonerec {
namespace {

constexpr int64_t kDefaultLimit = 10;

// Buffers that one call reuses from line to line, so that reading a line
// allocates only what the record keeps.
struct Scratch {
  std::string first_pass;
  std::string second_pass;
  std::vector<std::string_view> moves;
};

// The pieces of a text cut at every `sep` from the left, one at a time, as
// textutil::Split would give them; the empty text once they run out. Views
// into the text, which must outlive the cutter.
class Pieces {
 public:
  Pieces(std::string_view text, std::string_view sep)
      : rest_(text), sep_(sep) {}

  std::string_view Next() {
    if (done_) return {};
    const std::size_t hit = rest_.find(sep_);
    if (hit == std::string_view::npos) {
      done_ = true;
      return rest_;
    }
    const std::string_view piece = rest_.substr(0, hit);
    rest_.remove_prefix(hit + sep_.size());
    return piece;
  }

 private:
  std::string_view rest_;  // the text after the last separator found
  std::string_view sep_;
  bool done_ = false;      // the last piece has been given
};

// `text` without any of the non-overlapping occurrences of `what` found
// from the left (textutil::ReplaceAll with an empty replacement). The view
// is `text` itself when nothing is removed, else it points into `*buffer`.
std::string_view RemoveAll(std::string_view text, std::string_view what,
                           std::string* buffer) {
  std::size_t hit = text.find(what);
  if (hit == std::string_view::npos) return text;
  buffer->clear();
  std::size_t start = 0;
  do {
    buffer->append(text, start, hit - start);
    start = hit + what.size();
    hit = text.find(what, start);
  } while (hit != std::string_view::npos);
  buffer->append(text, start);
  return *buffer;
}

// The next word of `text` from `*pos` on, as textutil::SplitFields cuts
// words; the empty view when none is left. Advances `*pos` past the word.
std::string_view NextWord(std::string_view text, std::size_t* pos) {
  const auto space_at = [&](std::size_t i, std::size_t* size) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // The white space of ASCII, as textutil::IsSpace has it, tested here
      // without a call: this loop sees every byte of the line of play.
      *size = 1;
      return byte == ' ' || (byte >= '\t' && byte <= '\r');
    }
    const textutil::Rune r = textutil::DecodeRune(text.substr(i));
    *size = r.size;
    return r.valid && textutil::IsSpace(r.code);
  };
  std::size_t i = *pos;
  std::size_t size = 0;
  while (i < text.size() && space_at(i, &size)) i += size;
  const std::size_t start = i;
  while (i < text.size() && !space_at(i, &size)) i += size;
  *pos = i;
  return text.substr(start, i - start);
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

// Reads the prior and the line of play from the part "N: PRIOR%) PV: ...":
// every "N:" is removed, the rest is cut at "%)", the first piece is the
// prior and the second holds the line of play.
void ReadPriorAndLine(std::string_view part, int64_t size, int64_t limit,
                      Scratch* scratch, AIOutput* out) {
  const std::string_view rest = RemoveAll(part, "N:", &scratch->first_pass);
  Pieces pieces(rest, "%)");
  out->Chance = ReadFloat(pieces.Next());
  const std::string_view line = pieces.Next();
  std::size_t pos = 0;
  if (limit <= 0 || NextWord(line, &pos) != "PV:") return;
  scratch->moves.clear();
  for (;;) {
    const std::string_view move = NextWord(line, &pos);
    if (move.empty()) break;
    scratch->moves.push_back(move);
    if (static_cast<int64_t>(scratch->moves.size()) >= limit) break;
  }
  out->Diagram.reserve(scratch->moves.size());
  for (std::string_view move : scratch->moves) {
    const auto [x, y] = StoneToXY(move, size);
    out->Diagram.push_back(CoorToSgfNode(x, y));
  }
}

// One candidate line, which holds "->". `with_lcb` selects the form with
// the lower confidence bound as the third part.
void ReadCandidate(std::string_view line, int64_t size, int64_t limit,
                   bool with_lcb, Scratch* scratch, AIOutput* out) {
  Pieces sides(line, "->");
  out->Select = std::string(textutil::TrimSpace(sides.Next()));
  Pieces parts(textutil::TrimSpace(sides.Next()), "(");
  out->Times = ReadInt(parts.Next());
  // "V:" goes before "%)": the order decides what is left of texts such as
  // "V%):".
  out->WineRate = ReadFloat(
      RemoveAll(RemoveAll(parts.Next(), "V:", &scratch->first_pass), "%)",
                &scratch->second_pass));
  if (with_lcb) {
    const std::string_view bound =
        RemoveAll(parts.Next(), "LCB:", &scratch->first_pass);
    out->LCB = ReadFloat(Pieces(bound, "%)").Next());
  }
  ReadPriorAndLine(parts.Next(), size, limit, scratch, out);
}

// The lines of `text` that hold "->". Counting them first lets the record
// list be allocated once: growing it instead moves every record a few times
// and, for long texts, maps fresh pages at each step.
std::size_t CountCandidates(std::string_view text) {
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(
        start, end == std::string_view::npos ? std::string_view::npos
                                             : end - start);
    if (line.find("->") != std::string_view::npos) ++count;
    if (end == std::string_view::npos) return count;
    start = end + 1;
  }
}

LZOutput Parse(std::string_view text, int64_t size,
               std::initializer_list<int64_t> limit, bool with_lcb) {
  const int64_t most = limit.size() > 0 ? *limit.begin() : kDefaultLimit;
  LZOutput result{{}, 0};
  result.first.reserve(CountCandidates(text));
  Scratch scratch;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(
        start, end == std::string_view::npos ? std::string_view::npos
                                             : end - start);
    if (line.find("->") != std::string_view::npos) {
      ReadCandidate(line, size, most, with_lcb, &scratch,
                    &result.first.emplace_back());
      if (result.first.size() == 1) result.second = result.first[0].WineRate;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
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
