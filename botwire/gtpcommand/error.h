// The previous include path of base/error.h, kept for this release: it
// names Error in botwire::gtpcommand as before. Include
// "base/error.h" and use botwire:: instead.
#ifndef BOTWIRE_GTPCOMMAND_ERROR_H_
#define BOTWIRE_GTPCOMMAND_ERROR_H_

#include "base/error.h"

namespace botwire::gtpcommand {
using botwire::Error;
}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_ERROR_H_
