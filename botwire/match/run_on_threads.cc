#include "botwire/match/run_on_threads.h"

#include <system_error>
#include <thread>
#include <vector>

#include "botwire/match/game/game.h"
#include "botwire/supervise/engine_link.h"
#include "botwire/supervise/task.h"

namespace botwire::match {
namespace {

// One worker: game after game until the run has none left.
void Work(Run* run, const supervise::LinkMaker& links) {
  for (;;) {
    const int64_t game = run->Next();
    if (game == 0) return;
    game::PlayedGame played;
    const game::GameSetup setup = run->SetupOf(game);
    // On ThreadLinks the game runs to its end in this thread.
    if (Error error = supervise::RunToEnd(game::PlayGame(setup, &run->live(), links, &played));
        !error.ok()) {
      run->Stop(error);
      return;
    }
    if (Error error = run->Keep(&played); !error.ok()) run->Stop(error);
  }
}

}  // namespace

void PlayOnThreads(Run* run, int64_t threads) {
  const supervise::LinkMaker links = supervise::ThreadLinks();
  std::vector<std::thread> workers;
  for (int64_t i = 0; i < threads; ++i) {
    try {
      workers.emplace_back([run, &links] { Work(run, links); });
    } catch (const std::system_error&) {
      break;  // fewer threads than asked; the flow below plays too
    }
  }
  if (workers.empty()) Work(run, links);
  for (std::thread& worker : workers) worker.join();
}

}  // namespace botwire::match
