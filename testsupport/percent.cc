/*
 * Makes one pass over the input, judging bytes by explicit ASCII ranges, so the locale plays no
 * part.
 */
#include "testsupport/percent.h"

namespace testsupport {

std::string PercentEncode(std::string_view bytes, std::string_view plain) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char byte : bytes) {
    // A plain char may be negative and would index kHex out of range; as unsigned, 0xE9 gives 14
    // and 9, "%E9".
    const auto c = static_cast<unsigned char>(byte);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || plain.find(byte) != std::string_view::npos;
    if (kept) {
      out.push_back(byte);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace testsupport
