#include "testsupport/processes.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "testsupport/files.h"

namespace testsupport {
namespace {

// The third and fourth fields of /proc/PID/stat: state and parent. The
// second field, the command in parentheses, may itself hold blanks and
// parentheses, so the fields are read after its last ")".
bool statOf(pid_t pid, char* state, pid_t* parent) {
  const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return false;
  std::istringstream rest(text.substr(close_paren + 1));
  long ppid = 0;
  if (!(rest >> *state >> ppid)) return false;
  *parent = static_cast<pid_t>(ppid);
  return true;
}

}  // namespace

std::vector<pid_t> Children(bool with_zombies) { return ChildrenOf(getpid(), with_zombies); }

std::vector<pid_t> ChildrenOf(pid_t parent_wanted, bool with_zombies) {
  std::vector<pid_t> children;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) {
    ADD_FAILURE() << "opendir /proc: " << errno;
    return children;
  }
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long pid = strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char state = 0;
    pid_t parent = 0;
    if (statOf(static_cast<pid_t>(pid), &state, &parent) && parent == parent_wanted &&
        (with_zombies || state != 'Z')) {
      children.push_back(static_cast<pid_t>(pid));
    }
  }
  closedir(dir);
  return children;
}

bool Alive(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return statOf(pid, &state, &parent) && state != 'Z';
}

}  // namespace testsupport
