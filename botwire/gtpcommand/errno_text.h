// The previous include path of base/errno_text.h, kept for this release: it
// names ErrnoText in botwire::gtpcommand as before. Include
// "base/errno_text.h" and use botwire:: instead.
#ifndef BOTWIRE_GTPCOMMAND_ERRNO_TEXT_H_
#define BOTWIRE_GTPCOMMAND_ERRNO_TEXT_H_

#include "base/errno_text.h"

namespace botwire::gtpcommand {
using botwire::ErrnoText;
}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_ERRNO_TEXT_H_
