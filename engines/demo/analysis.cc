/*
 * Writes search results as fixed-width text, one line per candidate. FormatAnalysis joins the
 * lines that FormatCandidateLine builds, and the padding helpers keep the columns aligned.
 */
#include "engines/demo/analysis.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "engines/demo/vertex.h"

namespace engines::demo {
namespace {

// Pads on the left and never cuts: a longer text goes in whole and pushes the rest of the line to
// the right.
void AppendPadded(std::string* out, std::string_view text, size_t width) {
  if (text.size() < width) out->append(width - text.size(), ' ');
  out->append(text);
}

// A fraction 0..1 as a percentage with two decimals, padded to 5.
void AppendPercent(std::string* out, double fraction) {
  double value = fraction * 100;
  // NaN and infinities are printed as 0.00, so the column stays numeric.
  if (!std::isfinite(value)) value = 0;
  char buf[64];
  // to_chars ignores the locale, so the decimal sign is a point. A value too long for the buffer
  // reports an error and becomes "0.00" below. For example, 0.003 gives "0.30", padded to " 0.30".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value,
                                 std::chars_format::fixed, 2);
  std::string_view text = ec == std::errc() ? std::string_view(buf, end - buf) : "0.00";
  AppendPadded(out, text, 5);
}

}  // namespace

std::string FormatCandidateLine(const Candidate& candidate, const Board& board) {
  std::string line;
  AppendPadded(&line, FormatVertex(board, candidate.move), 4);
  line += " -> ";
  AppendPadded(&line, std::to_string(candidate.visits), 7);
  line += " (V: ";
  AppendPercent(&line, candidate.winrate);
  line += "%) (LCB: ";
  AppendPercent(&line, candidate.lcb);
  line += "%) (N: ";
  AppendPercent(&line, candidate.prior);
  line += "%) PV:";
  for (int move : candidate.pv) {
    line += ' ';
    line += FormatVertex(board, move);
  }
  line += '\n';
  return line;
}

std::string FormatAnalysis(const SearchResult& result, const Board& board) {
  std::string text;
  for (const Candidate& c : result.candidates) text += FormatCandidateLine(c, board);
  return text;
}

}  // namespace engines::demo
