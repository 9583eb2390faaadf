/*
 * Builds the quoted text in one pass over the runes. Each rune takes the first form that fits:
 * raw-byte escape, named escape, its own bytes, or a hex escape as wide as its code needs.
 */
#include "textutil/quote.h"

#include "textutil/unicode.h"
#include "textutil/utf8.h"

namespace textutil {
namespace {

void AppendHex(std::string* out, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Highest digit first and zero-padded: 0xA0 with 4 digits gives "00a0".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out->push_back(kHex[(value >> shift) & 0xF]);
  }
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  ForEachRune(text, [&](Rune r, std::size_t offset) {
    // Tested first because an invalid byte decodes to the replacement code, so its own value has
    // to be read from `text`.
    if (!r.valid) {
      out += "\\x";
      AppendHex(&out, static_cast<unsigned char>(text[offset]), 2);
      return;
    }
    switch (r.code) {
      case '"': out += "\\\""; return;
      case '\\': out += "\\\\"; return;
      case '\a': out += "\\a"; return;
      case '\b': out += "\\b"; return;
      case '\f': out += "\\f"; return;
      case '\n': out += "\\n"; return;
      case '\r': out += "\\r"; return;
      case '\t': out += "\\t"; return;
      case '\v': out += "\\v"; return;
      default: break;
    }
    if (IsPrint(r.code)) {
      out.append(text.substr(offset, r.size));
    } else if (r.code < 0x20 || r.code == 0x7F) {
      out += "\\x";
      AppendHex(&out, r.code, 2);
    } else if (r.code <= 0xFFFF) {
      out += "\\u";
      AppendHex(&out, r.code, 4);
    } else {
      out += "\\U";
      AppendHex(&out, r.code, 8);
    }
  });
  out += "\"";
  return out;
}

}  // namespace textutil
