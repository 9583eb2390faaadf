// Whether a process that has not been reaped yet is on its way out.
#ifndef BOTWIRE_GTPCOMMAND_PROCESS_STATE_H_
#define BOTWIRE_GTPCOMMAND_PROCESS_STATE_H_

#include <sys/types.h>

namespace botwire::gtpcommand {

// True when process `pid` is ending: a zombie, or a process that has begun
// to exit (the kernel marks it so before it closes its descriptors, and the
// mark stays until it is reaped), or when its state cannot be read (no
// /proc, no such process): the caller then treats it as ending and waits
// for its end. False only for a process known to be alive and not exiting.
// The caller must know that `pid` names its own unreaped child, so that the
// number cannot have been reused. Any thread; reads /proc/PID/stat.
bool ProcessEnding(pid_t pid);

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_PROCESS_STATE_H_
