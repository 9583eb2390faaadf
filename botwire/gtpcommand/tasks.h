// The live-task count: the main flow plus every task of the engine link
// (standard-output reader, standard-error reader, exit watcher) that has
// been started and has not yet ended. Operating-system threads of the
// platform are not counted. All functions are thread-safe; the counter is
// constant-initialised and never destroyed, so tasks may still run at exit.
#ifndef BOTWIRE_GTPCOMMAND_TASKS_H_
#define BOTWIRE_GTPCOMMAND_TASKS_H_

#include <cstdint>
#include <functional>

namespace botwire::gtpcommand {

// 1 (the main flow) plus the link tasks alive now.
int64_t LiveTasks();

// Blocks until LiveTasks() is at most `count`. For tests that must see every
// engine task end before they return.
void WaitLiveTasks(int64_t count);

// Runs `body` as a counted task on a detached thread: the count grows before
// the thread starts and shrinks as the body's last act. Returns false (and
// leaves the count as it was) when no thread could be started.
bool StartTask(std::function<void()> body);

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_TASKS_H_
