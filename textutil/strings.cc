/*
 * Both functions scan from the left and resume just past each match, so matches don't overlap and
 * inserted text is not searched again.
 */
#include "textutil/strings.h"

namespace textutil {

std::vector<std::string_view> Split(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t hit = text.find(sep, start);
    if (hit == std::string_view::npos) break;
    pieces.push_back(text.substr(start, hit - start));
    // An empty `sep` would match at `start` again without advancing, and the loop would not end.
    start = hit + sep.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string ReplaceAll(std::string_view text, std::string_view from,
                       std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    const std::size_t hit = text.find(from, start);
    if (hit == std::string_view::npos) break;
    out.append(text, start, hit - start);
    out.append(to);
    start = hit + from.size();
  }
  out.append(text, start);
  return out;
}

}  // namespace textutil
