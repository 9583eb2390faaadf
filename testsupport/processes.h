// The children and threads of the test process (or another's children),
// as /proc shows them: for tests that check that nothing is left running.
//
// Linux only. Any thread may call these; the answers are snapshots, which
// a child that starts or ends at the same time may make stale at once.
#ifndef TESTSUPPORT_PROCESSES_H_
#define TESTSUPPORT_PROCESSES_H_

#include <sys/types.h>

#include <set>
#include <vector>

namespace testsupport {

// The pids of the processes whose parent is `parent`, zombies (ended, not
// yet reaped) among them only `with_zombies`. When /proc cannot be read,
// adds a test failure ("opendir /proc: ERRNO") and returns none.
std::vector<pid_t> ChildrenOf(pid_t parent, bool with_zombies);

// ChildrenOf this process.
std::vector<pid_t> Children(bool with_zombies);

// Whether process `pid` exists and is no zombie.
bool Alive(pid_t pid);

// The ids of this process's threads, from /proc/self/task.
std::set<int> ThreadIds();

// The members of `now` that are not in `before` (threads, descriptors).
std::set<int> Added(const std::set<int>& before, const std::set<int>& now);

}  // namespace testsupport

#endif  // TESTSUPPORT_PROCESSES_H_
