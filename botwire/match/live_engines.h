// The engines of the games in play, so that a stop can end them all, and
// the processes they leave behind.
//
// Each game starts its engines through Start, which marks each engine
// (engine_marker.h) and notes it; the game removes them once it has ended
// them itself. Remove then ends the engine's orphans: the processes that
// carry its marker and that the subreaper (orphans.h) has taken over
// because they escaped the engine's process group and outlived their
// parent. StopAll (on Ctrl-C, SIGTERM, or a failure that ends the match)
// marks the match as stopping and ends every engine still added, each with
// GTPSession::End in a thread of its own so that the graces run side by
// side. A game waiting in Send then gets kEngineEnded; it sees Stopping()
// and ends as interrupted. End is idempotent, so a game that ends its
// engines at the same time only waits for the first End to finish.
// EndOrphans, at the end of the match, ends what is left.
//
// Every process the match program starts must come through Start (as
// Player::Start does): to the orphan reaper, a child that is not a noted
// engine is an orphan, to be reaped or ended by any game's end.
//
// Every call may come from any thread.
#ifndef BOTWIRE_MATCH_LIVE_ENGINES_H_
#define BOTWIRE_MATCH_LIVE_ENGINES_H_

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "botwire/gtpsession.h"
#include "botwire/match/engine_marker.h"
#include "botwire/match/orphans.h"

namespace botwire::match {

class LiveEngines {
 public:
  // Starts the engine of `command_line` with NewGTPSession, `options` and
  // a marker of its own added to options.client.extra_environment, adds it
  // and notes its process group for the crash cleanup. Errors, with
  // nothing stored and nothing left running:
  //   NewGTPSession's error ("fork/exec ./missing.sh: no such file ...")
  //   the match is stopping
  botwire::Error Start(std::string_view command_line, const SessionOptions& options,
                          std::shared_ptr<GTPSession>* session);

  // Removes `session` (after its End has returned), forgets its group and
  // ends the orphans that carry its marker (see orphans.h), waiting up to
  // its options' term_grace for them to go after SIGTERM. Returns once they
  // have been reaped; with `orphan_cpu`, adds to it the CPU time they used.
  // (Orphans that ended by themselves before are reaped by any scan and
  // counted to no engine.)
  void Remove(const std::shared_ptr<GTPSession>& session,
              std::chrono::nanoseconds* orphan_cpu = nullptr);

  // Marks the match as stopping and ends every engine added and not
  // removed; returns when every End it started has returned.
  void StopAll();

  // Ends every orphan left, marked or not, waiting up to `grace` after
  // SIGTERM. For the end of the match, once every game is over.
  void EndOrphans(std::chrono::milliseconds grace);

  bool Stopping() const { return stopping_.load(); }

 private:
  struct Engine {
    std::shared_ptr<GTPSession> session;
    std::string marker;  // the token of its marker
    std::chrono::milliseconds grace;
    pid_t starter;  // the thread that started it
  };

  // Forgets the reaped engine and ends its orphans.
  void afterEnd(pid_t pid, const std::string& marker, std::chrono::milliseconds grace,
                pid_t starter, std::chrono::nanoseconds* orphan_cpu = nullptr);

  MarkerSource markers_;
  OrphanReaper orphans_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<Engine> engines_;  // guarded by mu_
};

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_LIVE_ENGINES_H_
