#include "botwire/gtpcommand/child_start.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tuple>
#include <utility>

#include "base/errno_text.h"
#include "base/fdio.h"
#include "botwire/gtpcommand/exit_description.h"
#include "botwire/gtpcommand/spawn.h"

namespace botwire::gtpcommand {
namespace {

// A close-on-exec pipe whose ends are both above the standard descriptors,
// so that placing them on 0 to 2 in the child cannot overwrite one another;
// `own_end` (0 read, 1 write) is this program's and does not block (the
// engine's end stays blocking: it is what the engine expects). Returns 0
// or an errno value.
int MakePipe(UniqueFd* read_end, UniqueFd* write_end, int own_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end->reset(fds[0]);
  write_end->reset(fds[1]);
  for (UniqueFd* end : {read_end, write_end}) {
    if (end->get() > 2) continue;
    const int moved = fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return errno;
    end->reset(moved);
  }
  UniqueFd* own = own_end == 0 ? read_end : write_end;
  if (fcntl(own->get(), F_SETFL, O_NONBLOCK) != 0) return errno;
  return 0;
}

}  // namespace

void IgnoreSigpipe() {
  static const bool done = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

Error StartChild(const std::string& path, const std::string& name,
                 const std::vector<std::string>& args, const ClientOptions& options, pid_t* pid,
                 ChildEnds* ends) {
  // The order is fixed: input, output, error; a failure leaves the later
  // steps undone, and the descriptors made so far are closed on return.
  UniqueFd in_read, in_write, out_read, out_write, err_read, err_write;
  for (auto [read_end, write_end, own] :
       {std::tuple{&in_read, &in_write, 1}, {&out_read, &out_write, 0}, {&err_read, &err_write, 0}}) {
    if (int err = MakePipe(read_end, write_end, own)) {
      return Error::Failure("pipe: " + ErrnoText(err));
    }
  }
  pid_t child = -1;
  const ChildStdio stdio = {in_read.get(), out_write.get(), err_write.get()};
  Error started =
      options.extra_environment.empty()
          ? SpawnProgram(path, name, args, stdio, options.own_process_group,
                         options.working_directory, &child)
          : SpawnProgram(path, name, args, stdio, options.own_process_group,
                         options.working_directory, EnvironmentWith(options.extra_environment),
                         &child);
  if (!started.ok()) return started;
  *pid = child;
  ends->in = in_write.release();
  ends->out = out_read.release();
  ends->err = err_read.release();
  return Error();
}

void KillAndReap(pid_t pid, bool group) {
  kill(group ? -pid : pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string ReapAndDescribe(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "wait: " + ErrnoText(errno);
  }
  return DescribeWaitStatus(status);
}

}  // namespace botwire::gtpcommand
