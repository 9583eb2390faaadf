#include "botwire/gtpcommand/spawn.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "botwire/gtpcommand/errno_text.h"
#include "textutil/strings.h"

extern char** environ;

namespace botwire::gtpcommand {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

Error SpawnFailure(const std::string& path, int err) {
  return Error::Failure("fork/exec " + path + ": " + ErrnoText(err));
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() = default;
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (attr_ready_) posix_spawnattr_destroy(&attr_);
    if (actions_ready_) posix_spawn_file_actions_destroy(&actions_);
  }

  // Returns 0 or an errno value.
  int Init(ChildStdio stdio, bool own_process_group, const std::string& working_directory) {
    int rc = posix_spawnattr_init(&attr_);
    if (rc != 0) return rc;
    attr_ready_ = true;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if ((rc = posix_spawnattr_setsigdefault(&attr_, &all)) != 0) return rc;
    if ((rc = posix_spawnattr_setsigmask(&attr_, &none)) != 0) return rc;
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_process_group) {
      flags |= POSIX_SPAWN_SETPGROUP;
      if ((rc = posix_spawnattr_setpgroup(&attr_, 0)) != 0) return rc;
    }
    if ((rc = posix_spawnattr_setflags(&attr_, flags)) != 0) return rc;
    rc = posix_spawn_file_actions_init(&actions_);
    if (rc != 0) return rc;
    actions_ready_ = true;
    if ((rc = posix_spawn_file_actions_adddup2(&actions_, stdio.in, 0)) != 0) return rc;
    if ((rc = posix_spawn_file_actions_adddup2(&actions_, stdio.out, 1)) != 0) return rc;
    if ((rc = posix_spawn_file_actions_adddup2(&actions_, stdio.err, 2)) != 0) return rc;
    if (!working_directory.empty() &&
        (rc = posix_spawn_file_actions_addchdir_np(&actions_, working_directory.c_str())) != 0) {
      return rc;
    }
    // Descriptors this program inherited without close-on-exec must not
    // reach the engine either.
    return posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  bool attr_ready_ = false;
  bool actions_ready_ = false;
};

}  // namespace

Error FindProgram(const std::string& name, std::string* path) {
  if (name.find('/') != std::string::npos) {
    *path = name;
    return Error();
  }
  const char* env = getenv("PATH");
  if (env != nullptr && *env != '\0' && !name.empty()) {
    for (std::string_view dir : textutil::Split(env, ":")) {
      std::string candidate = dir.empty() ? "./" + name : std::string(dir) + "/" + name;
      if (IsExecutableFile(candidate)) {
        *path = candidate;
        return Error();
      }
    }
  }
  return Error::Failure("exec: \"" + name + "\": executable file not found in $PATH");
}

Error SpawnProgram(const std::string& path, const std::string& name,
                   const std::vector<std::string>& args, ChildStdio stdio,
                   bool own_process_group, const std::string& working_directory, pid_t* pid) {
  // A NUL byte would silently cut a text short in the C interface.
  bool has_nul = path.find('\0') != std::string::npos || name.find('\0') != std::string::npos;
  for (const std::string& arg : args) has_nul = has_nul || arg.find('\0') != std::string::npos;
  has_nul = has_nul || working_directory.find('\0') != std::string::npos;
  if (has_nul) return SpawnFailure(path, EINVAL);

  SpawnSetup setup;
  int rc = setup.Init(stdio, own_process_group, working_directory);
  if (rc != 0) return SpawnFailure(path, rc);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // posix_spawn, not posix_spawnp: the path is already resolved, and a file
  // the kernel cannot run (ENOEXEC) is reported, never run by /bin/sh.
  rc = posix_spawn(pid, path.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
  if (rc != 0) return SpawnFailure(path, rc);
  return Error();
}

}  // namespace botwire::gtpcommand
