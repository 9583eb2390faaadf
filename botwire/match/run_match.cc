#include "botwire/match/run_match.h"

#include <signal.h>
#include <sys/wait.h>

#include "testsupport/percent.h"
#include "testsupport/processes.h"
#include "testsupport/program_run.h"

namespace botwire::match::testing {
namespace {

// Ends on 0 (children remain but none has exited) as well as on -1 (no children), so it never
// blocks.
void reapDead() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace

Started Start(const std::string& path, const std::vector<std::string>& args,
              const std::string& dir) {
  return testsupport::StartProgram(path, "botwire-match", args, dir);
}

ProgramRun Finish(Started started) {
  ProgramRun run;
  if (started.pid < 0) return run;
  testsupport::ProgramOutput& output = run;
  output = testsupport::Collect(started);
  reapDead();
  run.leftovers = testsupport::Children(/*with_zombies=*/false);
  for (pid_t pid : run.leftovers) kill(pid, SIGKILL);
  for (pid_t pid : run.leftovers) waitpid(pid, nullptr, 0);
  reapDead();
  return run;
}

ProgramRun Run(const std::string& path, const std::vector<std::string>& args,
               const std::string& dir) {
  return Finish(Start(path, args, dir));
}

std::string Percent(const std::string& text) {
  return testsupport::PercentEncode(text, "._+-/,:");
}

}  // namespace botwire::match::testing
