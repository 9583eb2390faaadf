/*
 * Resolves a program name to a file, starts it with posix_spawn and builds environments for it.
 * Both SpawnProgram overloads end in spawnWith, one passing this program's environ and the other a
 * pointer array over the given entries. spawnWith refuses NUL bytes, lets SpawnSetup prepare the
 * signal, group and descriptor changes, and then spawns. Each failure after the lookup takes the
 * form made by SpawnFailure, whether it arose in the checks, the setup or the start itself.
 */
#include "botwire/gtpcommand/spawn.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errno_text.h"
#include "textutil/strings.h"

extern char** environ;

namespace botwire::gtpcommand {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  // Directories usually carry execute bits too, hence the test for a regular file. One execute bit
  // of the three is enough here; whether this user may run the file shows at the start.
  return S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The posix_spawn family returns its error number instead of setting errno, so the number is
// handed in.
Error SpawnFailure(const std::string& path, int err) {
  return Error::Failure("fork/exec " + path + ": " + ErrnoText(err));
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() = default;
  // A copy would destroy the same attributes and actions a second time.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    // Init can return halfway, and destroying an object that was never initialised is undefined,
    // so each has its own flag.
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
    // The two signal sets are merely stored here and take effect through the flags set below.
    // Without them the engine would inherit this program's ignored signals and blocked mask, which
    // survive exec.
    if ((rc = posix_spawnattr_setsigdefault(&attr_, &all)) != 0) return rc;
    if ((rc = posix_spawnattr_setsigmask(&attr_, &none)) != 0) return rc;
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_process_group) {
      flags |= POSIX_SPAWN_SETPGROUP;
      // Group 0 stands for the child's own pid, which makes it the leader of a new group.
      if ((rc = posix_spawnattr_setpgroup(&attr_, 0)) != 0) return rc;
    }
    if ((rc = posix_spawnattr_setflags(&attr_, flags)) != 0) return rc;
    rc = posix_spawn_file_actions_init(&actions_);
    if (rc != 0) return rc;
    actions_ready_ = true;
    // The child performs the file actions in the order they are added. The copies onto 0 to 2 must
    // come before the closing from 3 upwards, which would otherwise close their sources.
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
  // An empty name has to be kept out, as it would turn each directory into a candidate of its own.
  if (env != nullptr && *env != '\0' && !name.empty()) {
    for (std::string_view dir : textutil::Split(env, ":")) {
      // With PATH "/x::/y" and name "engine" the candidates are "/x/engine", "./engine" and
      // "/y/engine".
      std::string candidate = dir.empty() ? "./" + name : std::string(dir) + "/" + name;
      if (IsExecutableFile(candidate)) {
        *path = candidate;
        return Error();
      }
    }
  }
  return Error::Failure("exec: \"" + name + "\": executable file not found in $PATH");
}

namespace {

bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The start itself, with `envp` as the child's environment.
Error spawnWith(const std::string& path, const std::string& name,
                const std::vector<std::string>& args, ChildStdio stdio, bool own_process_group,
                const std::string& working_directory, char* const* envp, pid_t* pid) {
  // A NUL byte would silently cut a text short in the C interface.
  bool has_nul = HasNul(path) || HasNul(name);
  for (const std::string& arg : args) has_nul = has_nul || HasNul(arg);
  has_nul = has_nul || HasNul(working_directory);
  // Refused before anything is set up, so *pid is left untouched.
  if (has_nul) return SpawnFailure(path, EINVAL);

  SpawnSetup setup;
  int rc = setup.Init(stdio, own_process_group, working_directory);
  if (rc != 0) return SpawnFailure(path, rc);

  std::vector<char*> argv;
  // Two more than the arguments: argv[0] and the closing null pointer. The pointers refer to the
  // caller's strings, which outlive the call.
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // posix_spawn, not posix_spawnp: the path is already resolved, and a file
  // the kernel cannot run (ENOEXEC) is reported, never run by /bin/sh.
  rc = posix_spawn(pid, path.c_str(), setup.actions(), setup.attr(), argv.data(), envp);
  // A failed exec in the child is also reported through this return value, so a missing file ends
  // here and not as an exit status.
  if (rc != 0) return SpawnFailure(path, rc);
  return Error();
}

// The NAME of an entry "NAME=VALUE" (the whole text when it has no "=").
std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

Error SpawnProgram(const std::string& path, const std::string& name,
                   const std::vector<std::string>& args, ChildStdio stdio,
                   bool own_process_group, const std::string& working_directory, pid_t* pid) {
  return spawnWith(path, name, args, stdio, own_process_group, working_directory, environ, pid);
}

Error SpawnProgram(const std::string& path, const std::string& name,
                   const std::vector<std::string>& args, ChildStdio stdio,
                   bool own_process_group, const std::string& working_directory,
                   const std::vector<std::string>& environment, pid_t* pid) {
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (const std::string& entry : environment) {
    if (HasNul(entry) || entry.find('=') == std::string::npos) return SpawnFailure(path, EINVAL);
    envp.push_back(const_cast<char*>(entry.c_str()));
  }
  // The list ends with a null pointer; with no entries it stands alone and the child gets an empty
  // environment.
  envp.push_back(nullptr);
  return spawnWith(path, name, args, stdio, own_process_group, working_directory, envp.data(),
                   pid);
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  std::vector<bool> placed(entries.size(), false);
  // For an environment A=1, B=2, A=3 and the entries A=9, C=4, the first A becomes A=9, B=2 is
  // kept, the second A is dropped and C=4 follows at the end.
  for (char** at = environ; at != nullptr && *at != nullptr; ++at) {
    const std::string_view current(*at);
    bool replaced = false;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (NameOf(entries[i]) != NameOf(current)) continue;
      if (!placed[i]) out.push_back(entries[i]);
      // Set even when a later duplicate is met; together with `replaced` it drops that duplicate
      // without adding the entry again.
      placed[i] = true;
      replaced = true;
      break;
    }
    if (!replaced) out.emplace_back(current);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!placed[i]) out.push_back(entries[i]);
  }
  return out;
}

}  // namespace botwire::gtpcommand
