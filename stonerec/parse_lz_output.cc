#include "stonerec/parse_lz_output.h"

#include <array>
#include <cstring>

#include "stonerec/util.h"
#include "textutil/number.h"
#include "textutil/unicode.h"
#include "textutil/utf8.h"

// Two ways to read a candidate line, which give the same record for every
// line where both apply (stonerec/parse_lz_output_reference.h holds the
// plain readers, and the tests compare them on generated hostile texts):
//
// - The usual line, in the shape engines print it (ASCII white space
//   between the parts, numbers that textutil reads, a line of play of
//   ASCII words), is read in place in one pass, only as far as the kept
//   moves.
//   Each check below is one under which the plain cutting gives the very
//   texts read here; any line that fails one is read the other way.
// - Any other line is cut by the plain rules (split at a separator from
//   the left, remove every label from the left, trim, split into words),
//   in their order, on views and reused buffers.
//
// Either way nothing is allocated but what a record keeps: the list once
// at its size (the candidate lines are counted first), each Diagram once
// at its size.

namespace stonerec {
namespace {

constexpr int64_t kDefaultLimit = 10;

constexpr bool IsAsciiSpace(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// textutil::TrimSpace, with ASCII ends trimmed here: only an end that is
// not ASCII needs the decoding of the general trim.
std::string_view Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsAsciiSpace(static_cast<unsigned char>(text[begin]))) {
    ++begin;
  }
  while (end > begin &&
         IsAsciiSpace(static_cast<unsigned char>(text[end - 1]))) {
    --end;
  }
  text = text.substr(begin, end - begin);
  if (!text.empty() && (static_cast<unsigned char>(text.front()) >= 0x80 ||
                        static_cast<unsigned char>(text.back()) >= 0x80)) {
    return textutil::TrimSpace(text);
  }
  return text;
}

// The SGF point of one word of a line of play: CoorToSgfNode of StoneToXY.
// A word is never empty and holds no white space. An ASCII letter and a
// row of one to three digits, whose point has two ASCII letters, is
// converted here; anything else by the general functions.
void AppendPoint(std::string_view move, int64_t size,
                 std::vector<std::string>* diagram) {
  const auto column = static_cast<unsigned char>(move[0]);
  if (move.size() >= 2 && move.size() <= 4 && column < 0x80) {
    int64_t row = 0;
    std::size_t i = 1;
    for (; i < move.size(); ++i) {
      const unsigned digit = static_cast<unsigned char>(move[i]) - '0';
      if (digit > 9) break;
      row = row * 10 + digit;
    }
    if (i == move.size()) {
      // As StoneToXY: the lower-cased column code, one less past "i", and
      // the row counted from the bottom (size - row may wrap: it is done
      // in uint64_t). As CoorToSgfNode: 97 + value, "t" for -1.
      int64_t code = column >= 'A' && column <= 'Z' ? column + ('a' - 'A')
                                                   : column;
      if (code > 'i') --code;
      const uint64_t y_code = static_cast<uint64_t>(size) -
                              static_cast<uint64_t>(row) + uint64_t{'a'};
      if (y_code < 0x80) {
        std::string& point = diagram->emplace_back(2, 't');
        if (code != 'a' - 1) point[0] = static_cast<char>(code);
        if (y_code != 'a' - 1) point[1] = static_cast<char>(y_code);
        return;
      }
    }
  }
  const auto [x, y] = StoneToXY(move, size);
  diagram->push_back(CoorToSgfNode(x, y));
}

// Buffers that one call reuses from line to line.
struct Scratch {
  std::string first_pass;
  std::string second_pass;
  std::vector<std::string_view> moves;
};

// Converts `moves` into `*diagram`, allocated once at its size.
void AppendPoints(const std::vector<std::string_view>& moves, int64_t size,
                  std::vector<std::string>* diagram) {
  if (moves.empty()) return;
  diagram->reserve(moves.size());
  for (std::string_view move : moves) AppendPoint(move, size, diagram);
}

// ---- The usual line, read in place.

// What a byte is to the reading of a usual line.
enum ByteClass : unsigned char {
  kPlain,   // part of a word
  kSpace,   // ASCII white space
  kBreak,   // a byte beyond ASCII (perhaps white space), "(" or "%"
  kLabel,   // "-" or "N", which start "->" and "N:"
};

constexpr std::array<ByteClass, 256> kClasses = [] {
  std::array<ByteClass, 256> classes{};
  for (int byte = 0; byte < 256; ++byte) {
    const auto c = static_cast<unsigned char>(byte);
    classes[c] = IsAsciiSpace(c)                      ? kSpace
                 : c >= 0x80 || c == '(' || c == '%' ? kBreak
                 : c == '-' || c == 'N'              ? kLabel
                                                     : kPlain;
  }
  return classes;
}();

// A position in a line and the line's end. Each Take step takes what it
// expects and moves past it, or returns false; the position is then of no
// further use (the line is read the other way).
class Cursor {
 public:
  Cursor(std::string_view line, std::size_t from)
      : at_(line.data() + from), end_(line.data() + line.size()) {}

  void SkipSpaces() {
    while (at_ != end_ && Class() == kSpace) ++at_;
  }

  bool Take(std::string_view what) {
    if (static_cast<std::size_t>(end_ - at_) < what.size() ||
        std::memcmp(at_, what.data(), what.size()) != 0) {
      return false;
    }
    at_ += what.size();
    return true;
  }

  // One to 18 digits: no sign, and no overflow.
  bool TakeVisits(int64_t* value) {
    const char* const start = at_;
    int64_t visits = 0;
    for (; at_ != end_ && IsDigit(*at_); ++at_) {
      if (at_ - start == 18) return false;
      visits = visits * 10 + (*at_ - '0');
    }
    *value = visits;
    return at_ != start;
  }

  // `open` (such as "(V:"), ASCII white space, a number, "%)". The number
  // is the text up to the first "%", and the step fails unless it is a
  // number to textutil::ParseFloat64; it then holds no white space, label,
  // "%)", "(" or "->", so that the plain rules, which remove the label and
  // the "%)" and trim the rest, read the very same text.
  bool TakePercent(std::string_view open, double* value) {
    if (!Take(open)) return false;
    SkipSpaces();
    const auto* percent = static_cast<const char*>(
        std::memchr(at_, '%', static_cast<std::size_t>(end_ - at_)));
    if (percent == nullptr) return false;
    const std::string_view number(at_, static_cast<std::size_t>(percent - at_));
    at_ = percent;
    return Take("%)") && textutil::ParseFloat64(number, value) ==
                             textutil::NumberStatus::kOk;
  }

  // The next word, after ASCII white space; the empty view at the end of
  // the line. False for a word that the plain rules could cut or change,
  // or split otherwise: one with a byte beyond ASCII (perhaps white
  // space), "(", "%", "->" or "N:".
  bool TakeWord(std::string_view* word) {
    SkipSpaces();
    const char* const start = at_;
    for (; at_ != end_; ++at_) {
      const ByteClass c = Class();
      if (c == kSpace) break;
      if (c == kBreak) return false;
      if (c == kLabel && end_ - at_ > 1 &&
          at_[1] == (at_[0] == '-' ? '>' : ':')) {
        return false;
      }
    }
    *word = std::string_view(start, static_cast<std::size_t>(at_ - start));
    return true;
  }

 private:
  ByteClass Class() const { return kClasses[static_cast<unsigned char>(*at_)]; }

  const char* at_;
  const char* end_;
};

// One candidate line of the usual shape, with its first "->" at `arrow`:
//
//   MOVE -> VISITS (V: WIN%) [(LCB: LCB%)] (N: PRIOR%) [PV: MOVE ...]
//
// with ASCII white space between the parts. The words after the prior are
// read until `limit` moves are kept: the plain rules cut them out of the
// text up to the next "(", "->" or "%)", with every "N:" removed, and none
// of these falls among the words read; what comes after them cannot
// change them. The record is appended to `records` only when the line is
// read.
bool ReadUsualCandidate(std::string_view line, std::size_t arrow,
                        int64_t size, int64_t limit, bool with_lcb,
                        Scratch* scratch, std::vector<AIOutput>* records) {
  Cursor cursor(line, arrow + 2);
  int64_t times = 0;
  double win = 0;
  double bound = 0;
  double chance = 0;
  cursor.SkipSpaces();
  if (!cursor.TakeVisits(&times)) return false;
  cursor.SkipSpaces();
  if (!cursor.TakePercent("(V:", &win)) return false;
  cursor.SkipSpaces();
  if (with_lcb) {
    if (!cursor.TakePercent("(LCB:", &bound)) return false;
    cursor.SkipSpaces();
  }
  if (!cursor.TakePercent("(N:", &chance)) return false;
  scratch->moves.clear();
  std::string_view word;
  if (limit > 0) {
    if (!cursor.TakeWord(&word)) return false;
    if (word == "PV:") {
      for (;;) {
        if (!cursor.TakeWord(&word)) return false;
        if (word.empty()) break;
        scratch->moves.push_back(word);
        if (static_cast<int64_t>(scratch->moves.size()) >= limit) break;
      }
    }
  }
  AIOutput& out = records->emplace_back();
  out.WineRate = win;
  out.Select = Trim(line.substr(0, arrow));
  out.Times = times;
  out.Chance = chance;
  AppendPoints(scratch->moves, size, &out.Diagram);
  out.LCB = bound;
  return true;
}

// ---- Any line, by the plain cutting.

int64_t ReadInt(std::string_view text) {
  int64_t value = 0;
  if (textutil::ParseInt64(Trim(text), &value) !=
      textutil::NumberStatus::kOk) {
    return 0;
  }
  return value;
}

double ReadFloat(std::string_view text) {
  double value = 0;
  if (textutil::ParseFloat64(Trim(text), &value) !=
      textutil::NumberStatus::kOk) {
    return 0;
  }
  return value;
}

bool ArrowAt(std::string_view line, std::size_t i) {
  return line[i] == '-' && i + 1 < line.size() && line[i + 1] == '>';
}

// The first `what` in `text` at or after `from`, or npos. A plain loop:
// the texts searched here are parts of a line, a few bytes long, where a
// library search costs more to start than to run.
std::size_t Find(std::string_view text, std::string_view what,
                 std::size_t from = 0) {
  const std::size_t n = what.size();
  for (std::size_t i = from; i + n <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < n && text[i + k] == what[k]) ++k;
    if (k == n) return i;
  }
  return std::string_view::npos;
}

// `text` without any of the non-overlapping occurrences of `what` found
// from the left (textutil::ReplaceAll with an empty replacement). The view
// is `text` itself when nothing is removed, else it points into `*buffer`.
std::string_view RemoveAll(std::string_view text, std::string_view what,
                           std::string* buffer) {
  std::size_t hit = Find(text, what);
  if (hit == std::string_view::npos) return text;
  buffer->clear();
  std::size_t start = 0;
  do {
    buffer->append(text, start, hit - start);
    start = hit + what.size();
    hit = Find(text, what, start);
  } while (hit != std::string_view::npos);
  buffer->append(text, start);
  return *buffer;
}

// The text before the first "%)", or all of it.
std::string_view BeforePercent(std::string_view text) {
  return text.substr(0, Find(text, "%)"));
}

// The next word of `text` from `*pos` on, as textutil::SplitFields cuts
// words; the empty view when none is left. Advances `*pos` past the word.
std::string_view NextWord(std::string_view text, std::size_t* pos) {
  const auto space_at = [&](std::size_t i, std::size_t* size) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      *size = 1;
      return IsAsciiSpace(byte);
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

// The parts of the text after a line's first "->", one at a time: the
// text is cut at the next "->" (the rest of the line is never read) and
// then at every "(". Views into the line, which must outlive the cutter.
// Cutting the text at "->" first and at "(" then gives the same parts as
// cutting it at the first of the two that comes, which this does, so that
// no byte past the parts that are read is looked at. The plain rules trim
// the text before they cut it; that changes nothing that is read, as every
// part is trimmed or split into words in turn.
class Parts {
 public:
  Parts(std::string_view line, std::size_t from) : line_(line), pos_(from) {}

  // The next part; the empty text once they run out.
  std::string_view Next() {
    if (done_) return {};
    std::size_t i = pos_;
    while (i < line_.size() && line_[i] != '(' && !ArrowAt(line_, i)) ++i;
    const std::string_view part = line_.substr(pos_, i - pos_);
    done_ = i == line_.size() || line_[i] != '(';
    pos_ = i + 1;
    return part;
  }

 private:
  std::string_view line_;
  std::size_t pos_;    // the start of the next part
  bool done_ = false;  // the last part has been given
};

// Reads the prior and the line of play from `part`, "N: PRIOR%) PV: ...":
// every "N:" is removed, the rest is cut at "%)", the first piece is the
// prior and the words of the second are the line of play.
void ReadAnyPriorAndLine(std::string_view part, int64_t size, int64_t limit,
                         Scratch* scratch, AIOutput* out) {
  const std::string_view rest = RemoveAll(part, "N:", &scratch->first_pass);
  const std::size_t cut = Find(rest, "%)");
  out->Chance = ReadFloat(rest.substr(0, cut));
  if (cut == std::string_view::npos || limit <= 0) return;
  const std::string_view line = BeforePercent(rest.substr(cut + 2));
  std::size_t pos = 0;
  if (NextWord(line, &pos) != "PV:") return;
  scratch->moves.clear();
  for (;;) {
    const std::string_view move = NextWord(line, &pos);
    if (move.empty()) break;
    scratch->moves.push_back(move);
    if (static_cast<int64_t>(scratch->moves.size()) >= limit) break;
  }
  AppendPoints(scratch->moves, size, &out->Diagram);
}

// Any candidate line, which holds its first "->" at `arrow`; `out` is a
// fresh record. A part that is not there reads as the empty text.
void ReadAnyCandidate(std::string_view line, std::size_t arrow, int64_t size,
                      int64_t limit, bool with_lcb, Scratch* scratch,
                      AIOutput* out) {
  out->Select = Trim(line.substr(0, arrow));
  Parts parts(line, arrow + 2);
  out->Times = ReadInt(parts.Next());
  // "V:" goes before "%)": the order decides what is left of texts such as
  // "V%):".
  out->WineRate =
      ReadFloat(RemoveAll(RemoveAll(parts.Next(), "V:", &scratch->first_pass),
                          "%)", &scratch->second_pass));
  if (with_lcb) {
    out->LCB = ReadFloat(
        BeforePercent(RemoveAll(parts.Next(), "LCB:", &scratch->first_pass)));
  }
  ReadAnyPriorAndLine(parts.Next(), size, limit, scratch, out);
}

// ---- The text.

// Calls `visit(line, arrow)` for each line of `text` that holds "->", in
// order, with the position of its first "->".
template <typename Visit>
void ForEachCandidate(std::string_view text, Visit visit) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(
        start, end == std::string_view::npos ? std::string_view::npos
                                             : end - start);
    const std::size_t arrow = line.find("->");
    if (arrow != std::string_view::npos) visit(line, arrow);
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

LZOutput Parse(std::string_view text, int64_t size,
               std::initializer_list<int64_t> limit, bool with_lcb) {
  const int64_t most = limit.size() > 0 ? *limit.begin() : kDefaultLimit;
  LZOutput result{{}, 0};
  // Counting first costs a pass as cheap as finding the lines; growing the
  // list instead would move every record a few times and, with large
  // texts, touch pages that the final list does not use.
  std::size_t count = 0;
  ForEachCandidate(text, [&](std::string_view, std::size_t) { ++count; });
  if (count == 0) return result;
  result.first.reserve(count);
  Scratch scratch;
  ForEachCandidate(text, [&](std::string_view line, std::size_t arrow) {
    if (!ReadUsualCandidate(line, arrow, size, most, with_lcb, &scratch,
                            &result.first)) {
      ReadAnyCandidate(line, arrow, size, most, with_lcb, &scratch,
                       &result.first.emplace_back());
    }
  });
  result.second = result.first[0].WineRate;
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
