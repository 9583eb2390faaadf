// Where a match writes, checked before it writes anything: a place that
// would refuse an output part-way (no directory to hold it, a FIFO or a
// device where a file would go) refuses the match at once, so that a
// refused match leaves no results file, record or log behind.
//
//   -results FILE, -report FILE  the file's directory must exist; then
//                                -report's target must be missing or a
//                                regular file
//                                (base/file_replace.h: CheckOutputTarget;
//                                the results file makes its own checks,
//                                continuation.h)
//   -sgf-dir DIR, -log-dir DIR   a directory, or missing with a directory
//                                as its nearest existing ancestor (it is
//                                made at start)
#ifndef BOTWIRE_MATCH_OUTPUTS_H_
#define BOTWIRE_MATCH_OUTPUTS_H_

#include "base/error.h"
#include "botwire/match/options.h"

namespace botwire::match {

// Checks every output `options` names, in the order above; looks only.
// Errors, the first found (kRefused, but kIo when a path cannot be looked
// at: the errno text after "cannot look at PATH: "):
//   -report FILE: no directory DIR   (also for -results)
//   -report FILE: DIR is not a directory
//   -report FILE is a FIFO           (a device, a directory, a symbolic link,
//                                     a socket)
//   -sgf-dir DIR is not a directory  (also for -log-dir; or its ancestor:
//                                     -sgf-dir DIR: ANCESTOR is not a directory)
// Caller's flow.
Error CheckOutputs(const MatchOptions& options);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_OUTPUTS_H_
