// The engines of the games in play, so that a stop can end them all.
//
// Each game adds the sessions of its engines when it starts them and
// removes them once it has ended them itself. StopAll (on Ctrl-C, SIGTERM,
// or a failure that ends the match) marks the match as stopping and ends
// every engine still added, each with GTPSession::End in a thread of its
// own so that the graces run side by side. A game waiting in Send then gets
// kEngineEnded; it sees Stopping() and ends as interrupted. End is
// idempotent, so a game that ends its engines at the same time only waits
// for the first End to finish.
//
// Every call may come from any thread.
#ifndef BOTWIRE_MATCH_LIVE_ENGINES_H_
#define BOTWIRE_MATCH_LIVE_ENGINES_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "botwire/gtpsession.h"

namespace botwire::match {

class LiveEngines {
 public:
  // Adds `session` and notes its process group for the crash cleanup.
  // False, adding nothing, once the match is stopping: the caller ends the
  // session itself.
  bool Add(const std::shared_ptr<GTPSession>& session);

  // Removes `session` (after its End has returned) and forgets its group.
  void Remove(const std::shared_ptr<GTPSession>& session);

  // Marks the match as stopping and ends every engine added and not
  // removed; returns when every End it started has returned.
  void StopAll();

  bool Stopping() const { return stopping_.load(); }

 private:
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<std::shared_ptr<GTPSession>> sessions_;  // guarded by mu_
};

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_LIVE_ENGINES_H_
