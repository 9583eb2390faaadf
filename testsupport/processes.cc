#include "testsupport/processes.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "base/proc_stat.h"
#include "gtest/gtest.h"

namespace testsupport {
namespace {

// The state and parent of `pid`, from /proc/PID/stat.
bool statOf(pid_t pid, char* state, pid_t* parent) {
  botwire::ProcStat stat;
  if (!botwire::ReadProcStat(pid, &stat).ok()) return false;
  *state = stat.state;
  *parent = stat.ppid;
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

std::set<int> ThreadIds() {
  std::set<int> ids;
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return ids;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ids.insert(std::stoi(e->d_name));
  }
  closedir(d);
  return ids;
}

std::set<int> Added(const std::set<int>& before, const std::set<int>& now) {
  std::set<int> added;
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                      std::inserter(added, added.end()));
  return added;
}

}  // namespace testsupport
