#include "stonerec/parse_lz_output.h"

#include "stonerec/util.h"
#include "textutil/number.h"
#include "textutil/unicode.h"
#include "textutil/utf8.h"

// Each line is cut by the plain rules (split at a separator from the left,
// remove every label from the left, trim, split into words), in their
// order, on views and reused buffers, so that nothing is allocated but
// what a record keeps. Parts in the shape engines print ("V: 52.50%)", a
// line of play of ASCII vertices) are read in place in one pass, and only
// as far as the kept moves; the conditions of each such shortcut are
// those under which the plain rules give the same text. Anything else
// takes the plain cutting and the general textutil and coordinate
// functions, so that the records are those of the plain rules for every
// text (stonerec/parse_lz_output_reference.h holds the plain readers, and
// the tests compare the two on generated hostile texts).

namespace stonerec {
namespace {

constexpr int64_t kDefaultLimit = 10;

bool IsAsciiSpace(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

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

bool ArrowAt(std::string_view line, std::size_t i) {
  return line[i] == '-' && i + 1 < line.size() && line[i + 1] == '>';
}

// Reads "LABEL NUMBER%)" at the start of `text` in the shape engines print
// it: ASCII white space, `label`, then a text without the label's first
// byte, "%", "(" or "->" up to the "%)". Removing every `label` from the
// text leaves that text before the "%)" as it is, and no cut at "(" or
// "->" falls in it. `*number` is it, and the result the position after
// the "%)"; npos for any other text.
std::size_t UsualPercent(std::string_view text, std::string_view label,
                         std::string_view* number) {
  std::size_t i = 0;
  while (i < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[i]))) {
    ++i;
  }
  for (char c : label) {
    if (i == text.size() || text[i] != c) return std::string_view::npos;
    ++i;
  }
  const std::size_t start = i;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == label[0] || c == '(' || ArrowAt(text, i)) break;
    if (c == '%') {
      if (i + 1 == text.size() || text[i + 1] != ')') break;
      *number = text.substr(start, i - start);
      return i + 2;
    }
  }
  return std::string_view::npos;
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

  // Whether there is a next part, and where in the line it starts.
  bool More() const { return !done_; }
  std::size_t Position() const { return pos_; }

 private:
  std::string_view line_;
  std::size_t pos_;    // the start of the next part
  bool done_ = false;  // the last part has been given
};

// Converts `moves` into `out->Diagram`, allocated once at its size.
void AppendPoints(const std::vector<std::string_view>& moves, int64_t size,
                  AIOutput* out) {
  out->Diagram.reserve(moves.size());
  for (std::string_view move : moves) AppendPoint(move, size, &out->Diagram);
}

// Reads the prior and the line of play from `part`, "N: PRIOR%) PV: ...",
// by the plain rules: every "N:" is removed, the rest is cut at "%)", the
// first piece is the prior and the words of the second are the line of
// play. Any text.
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
  AppendPoints(scratch->moves, size, out);
}

// The same for the part as engines print it, which starts at `line[from]`
// and is read in place, only as far as the moves that are kept: a prior
// "N: PRIOR%)" as UsualPercent reads it, then a line of play of ASCII
// words without "(", "%", "N:" or "->" in them (so that no cut and no
// removal falls among them). False, with `out` untouched, for any other
// text, which the plain rules must read.
bool ReadUsualPriorAndLine(std::string_view line, std::size_t from,
                           int64_t size, int64_t limit, Scratch* scratch,
                           AIOutput* out) {
  std::string_view number;
  const std::size_t after = UsualPercent(line.substr(from), "N:", &number);
  if (after == std::string_view::npos) return false;
  const double chance = ReadFloat(number);
  // The words after it. Once "PV:" and `limit` moves are whole, or the
  // first word is not "PV:", nothing further can change the record.
  scratch->moves.clear();
  bool line_of_play = false;  // the first word was "PV:"
  std::size_t i = from + after;
  while (limit > 0) {
    while (i < line.size() && IsAsciiSpace(static_cast<unsigned char>(line[i]))) {
      ++i;
    }
    if (i == line.size()) break;
    const std::size_t start = i;
    for (; i < line.size(); ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      if (IsAsciiSpace(byte)) break;
      if (byte >= 0x80 || byte == '(' || byte == '%' || ArrowAt(line, i) ||
          (byte == 'N' && i + 1 < line.size() && line[i + 1] == ':')) {
        return false;
      }
    }
    const std::string_view word = line.substr(start, i - start);
    if (!line_of_play) {
      if (word != "PV:") break;
      line_of_play = true;
      continue;
    }
    scratch->moves.push_back(word);
    if (static_cast<int64_t>(scratch->moves.size()) >= limit) break;
  }
  out->Chance = chance;
  AppendPoints(scratch->moves, size, out);
  return true;
}

// One candidate line, which holds its first "->" at `arrow`. `with_lcb`
// selects the form with the lower confidence bound as the third part.
void ReadCandidate(std::string_view line, std::size_t arrow, int64_t size,
                   int64_t limit, bool with_lcb, Scratch* scratch,
                   AIOutput* out) {
  out->Select = Trim(line.substr(0, arrow));
  Parts parts(line, arrow + 2);
  out->Times = ReadInt(parts.Next());
  // "V:" goes before "%)": the order decides what is left of texts such as
  // "V%):".
  std::string_view number;
  const std::string_view win = parts.Next();
  const std::size_t after = UsualPercent(win, "V:", &number);
  out->WineRate =
      after != std::string_view::npos && Trim(win.substr(after)).empty()
          ? ReadFloat(number)
          : ReadFloat(RemoveAll(RemoveAll(win, "V:", &scratch->first_pass),
                                "%)", &scratch->second_pass));
  if (with_lcb) {
    const std::string_view bound = parts.Next();
    out->LCB = UsualPercent(bound, "LCB:", &number) != std::string_view::npos
                   ? ReadFloat(number)
                   : ReadFloat(BeforePercent(
                         RemoveAll(bound, "LCB:", &scratch->first_pass)));
  }
  if (parts.More() && !ReadUsualPriorAndLine(line, parts.Position(), size,
                                              limit, scratch, out)) {
    ReadAnyPriorAndLine(parts.Next(), size, limit, scratch, out);
  }
}

LZOutput Parse(std::string_view text, int64_t size,
               std::initializer_list<int64_t> limit, bool with_lcb) {
  const int64_t most = limit.size() > 0 ? *limit.begin() : kDefaultLimit;
  LZOutput result{{}, 0};
  Scratch scratch;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(
        start, end == std::string_view::npos ? std::string_view::npos
                                             : end - start);
    const std::size_t arrow = line.find("->");
    if (arrow != std::string_view::npos) {
      ReadCandidate(line, arrow, size, most, with_lcb, &scratch,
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
