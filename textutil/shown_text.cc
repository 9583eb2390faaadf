#include "textutil/shown_text.h"

#include <utf8proc.h>

#include <algorithm>

#include "textutil/utf8.h"

namespace textutil {
namespace {

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7f && code <= 0x9f); }

bool IsBlank(char32_t code) { return code == '\t' || (code >= '\n' && code <= '\r'); }

std::string Clean(std::string_view text, size_t max_chars, bool keep_line_feeds) {
  std::string out;
  out.reserve(text.size());
  size_t chars = 0;
  size_t cut_at = std::string::npos;  // where the first max_chars - 1 end
  textutil::ForEachRune(text, [&](textutil::Rune r, size_t at) {
    if (max_chars != 0 && chars == max_chars - 1) cut_at = out.size();
    ++chars;
    if (!r.valid) {
      textutil::AppendRune(&out, textutil::kReplacementChar);
    } else if (r.code == '\n' && keep_line_feeds) {
      out += '\n';
    } else if (IsBlank(r.code)) {
      out += ' ';
    } else if (IsControl(r.code)) {
      textutil::AppendRune(&out, textutil::kReplacementChar);
    } else {
      out.append(text.substr(at, r.size));
    }
  });
  if (max_chars != 0 && chars > max_chars) {
    out.resize(cut_at);
    out += "\u2026";
  }
  return out;
}

}  // namespace

std::string ShownText(std::string_view text, size_t max_chars) {
  return Clean(text, max_chars, false);
}

std::string TerminalText(std::string_view text) { return Clean(text, 0, true); }

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  textutil::ForEachRune(text, [&width](textutil::Rune r, size_t) {
    if (!r.valid) {
      ++width;
      return;
    }
    const int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(r.code));
    if (w > 0) width += static_cast<size_t>(w);
  });
  return width;
}

std::string Columns(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  std::string out;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      out += row[i];
      if (i + 1 < row.size()) out.append(widths[i] - DisplayWidth(row[i]) + 2, ' ');
    }
    out += '\n';
  }
  return out;
}

}  // namespace textutil
