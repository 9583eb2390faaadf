#include "base/errno_text.h"

#include <string.h>

namespace botwire {

std::string ErrnoText(int err) {
  char buf[128];
  // The GNU form: returns either `buf` or a static string, never fails.
  std::string text = strerror_r(err, buf, sizeof buf);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace botwire
