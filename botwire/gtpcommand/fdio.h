// The previous include path of base/fdio.h, kept for this release: it
// names WriteAll, WriteLine and ReserveStandardDescriptors in botwire::gtpcommand as before. Include
// "base/fdio.h" and use botwire:: instead.
#ifndef BOTWIRE_GTPCOMMAND_FDIO_H_
#define BOTWIRE_GTPCOMMAND_FDIO_H_

#include "base/fdio.h"

namespace botwire::gtpcommand {
using botwire::ReserveStandardDescriptors;
using botwire::WriteAll;
using botwire::WriteLine;
}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_FDIO_H_
