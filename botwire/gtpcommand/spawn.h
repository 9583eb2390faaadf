// Starting the engine program as a child process.
#ifndef BOTWIRE_GTPCOMMAND_SPAWN_H_
#define BOTWIRE_GTPCOMMAND_SPAWN_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/error.h"

namespace botwire::gtpcommand {

// Finds the file to run for `name`. A name with a "/" is a path and is
// returned as it is (whether it can be run shows when it is started). A
// name without one is looked up in the directories of PATH, in order (an
// empty element is the current directory; an unset or empty PATH holds
// nothing); the first regular file with an execute bit wins. Failure:
//   exec: "NAME": executable file not found in $PATH
// Reads the environment; any thread.
Error FindProgram(const std::string& name, std::string* path);

// The descriptors that become the child's standard input, output and
// error. Each must be at least 3 (so that placing one cannot overwrite
// another) and may be close-on-exec: the child gets its own copies on 0 to
// 2, and every other descriptor is closed in the child.
struct ChildStdio {
  int in;
  int out;
  int err;
};

// Starts `path` with argv[0] `name` and the arguments `args`, in this
// program's environment, in `working_directory` (empty: this program's;
// a relative `path` is then read from the new directory), with default signal
// dispositions and an empty signal mask; with `own_process_group` as the
// leader of a new process group (its group id is its pid). Script files without "#!" are not
// handed to a shell. On success stores the pid; on failure returns
//   fork/exec PATH: no such file or directory
// (or "permission denied", "exec format error", ...); a directory that
// cannot be entered gives the same form with its errno text. Any thread.
Error SpawnProgram(const std::string& path, const std::string& name,
                   const std::vector<std::string>& args, ChildStdio stdio,
                   bool own_process_group, const std::string& working_directory, pid_t* pid);

// As above, with `environment` (entries "NAME=VALUE") as the child's whole
// environment instead of this program's. An entry without "=" or with a NUL
// byte is refused like a NUL byte in an argument (EINVAL).
Error SpawnProgram(const std::string& path, const std::string& name,
                   const std::vector<std::string>& args, ChildStdio stdio,
                   bool own_process_group, const std::string& working_directory,
                   const std::vector<std::string>& environment, pid_t* pid);

// This program's environment with `entries` ("NAME=VALUE") set on top of it:
// an entry replaces every entry of the same NAME, in the place of the first
// one; a NAME not there yet is added at the end. Reads the environment; any
// thread, while no thread changes the environment.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries);

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_SPAWN_H_
