// Starting an engine with its three standard streams on pipes to this
// program, and reaping it: the parts that both links (CMDClient,
// LoopClient) share.
#ifndef BOTWIRE_GTPCOMMAND_CHILD_START_H_
#define BOTWIRE_GTPCOMMAND_CHILD_START_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "botwire/gtpcommand/client_options.h"

namespace botwire::gtpcommand {

// This program's ends of a started child's standard streams: the write end
// of its input, the read ends of its output and error. Each is
// close-on-exec, above the standard descriptors and non-blocking. The
// caller owns them and closes each once.
struct ChildEnds {
  int in = -1;
  int out = -1;
  int err = -1;
};

// Sets SIGPIPE to be ignored in this program for good, so that a write to
// an engine that is gone returns EPIPE instead of ending the program. Does
// its work once; any thread.
void IgnoreSigpipe();

// Makes the three pipes and starts `path` with argv[0] `name` and `args` on
// them, with `options`' process group, working directory and environment
// (extra_environment on top of this program's); the child starts with
// default signal dispositions and an empty signal mask (SpawnProgram).
// The child's ends are closed here once it has its copies, so that its end
// of output is seen when it (and what it started) lets go of it. On
// success stores the pid and this program's ends. On failure leaves
// nothing open or running and returns "pipe: TEXT" or SpawnProgram's
// error. Any thread.
botwire::Error StartChild(const std::string& path, const std::string& name,
                          const std::vector<std::string>& args, const ClientOptions& options,
                          pid_t* pid, ChildEnds* ends);

// Ends child `pid`, which nobody else watches or reaps (SIGKILL, to its
// whole process group with `group`), and reaps it: a blocking wait on its
// own pid, short, since the signal cannot be refused. Any thread.
void KillAndReap(pid_t pid, bool group);

// Reaps child `pid` (a wait on its own pid, never on any child: the
// program may reap orphans of its own) and returns the description of its
// end: DescribeWaitStatus's text ("exit status 3", "signal: killed"), or
// "wait: TEXT" when the wait fails, TEXT the errno text. Blocks until the
// child has ended. Any thread.
std::string ReapAndDescribe(pid_t pid);

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_CHILD_START_H_
