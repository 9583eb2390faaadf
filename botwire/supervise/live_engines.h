// The engines of the games in play, so that a stop can end them all, and
// the processes they leave behind.
//
// Each game starts its engines through Start, which marks each engine
// (engine_marker.h), starts its process and notes it (on the thread that
// starts the process: the link maker's), then makes its link (in the
// game's flow); the game removes them
// once it has ended them itself. Removing then ends the engine's orphans:
// the processes that carry its marker and that the subreaper (orphans.h)
// has taken over because they escaped the engine's process group and
// outlived their parent. Remove does that work in the caller's flow and
// blocks while it lasts (up to the term grace); RemoveLater hands it to a
// helper thread of its own (one for all games, taking the work in the
// order given) and runs the completion through the caller's executor (a
// game loop's Post), so that a loop never waits for another engine's
// orphans. StopAll (on Ctrl-C, SIGTERM, or a failure that ends the match)
// marks the match as stopping and asks every engine still added to end
// (EngineLink::StopSoon); it never blocks. A game waiting for a reply then
// gets kEngineEnded; it sees Stopping() and ends as interrupted, ending
// its engines as usual (its End waits for the one StopSoon started).
// EndOrphans, at the end of the match, ends what is left.
//
// Every process the match program starts must come through Start (as
// Player::Start does): to the orphan reaper, a child that is not a noted
// engine is an orphan, to be reaped or ended by any game's end.
//
// The links stay their players'; an added link must be removed (Remove,
// RemoveLater or Detach) before it is destroyed. Every call may come from
// any thread; the destructor (after every game) waits for the helper's
// work to finish.
#ifndef BOTWIRE_SUPERVISE_LIVE_ENGINES_H_
#define BOTWIRE_SUPERVISE_LIVE_ENGINES_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/mutex.h"
#include "botwire/gtpsession.h"
#include "botwire/supervise/engine_link.h"
#include "botwire/supervise/engine_marker.h"
#include "botwire/supervise/orphans.h"

namespace botwire::supervise {

class LiveEngines {
 public:
  // Names an added engine for Remove.
  using Id = uint64_t;
  // Runs a callback where its caller wants it (an event loop's Post).
  using Executor = std::function<void(std::function<void()>)>;

  LiveEngines() = default;
  LiveEngines(const LiveEngines&) = delete;
  LiveEngines& operator=(const LiveEngines&) = delete;
  // Waits for the work RemoveLater queued; each completion is handed to
  // its executor.
  ~LiveEngines();

  // What a start comes to: the link and its id, or the error (no link).
  struct Started {
    botwire::Error error;
    std::unique_ptr<EngineLink> link;
    Id id = 0;
  };
  using StartCallback = std::function<void(Started started)>;

  // Starts the engine of `command_line` with `links`, `options` and a
  // marker of its own added to options.client.extra_environment. On the
  // thread that starts the process (LinkMaker::start_async's `around`)
  // the process is noted as an engine before any orphan scan can see it,
  // added, and its process group noted for the crash cleanup; then, in the
  // game's flow, its link is added. `done` runs once, in the game's flow
  // (inside the call with ThreadLinks), with the link and its id, or with
  // an error, nothing stored and nothing left running:
  //   the link's error ("fork/exec ./missing.sh: no such file ...")
  //   the match is stopping            (stopping before the process started)
  // A stop that comes while the process starts does not refuse it: the
  // engine is linked and asked to end (EngineLink::StopSoon) as StopAll
  // would have, and its game ends it as any other.
  void Start(std::string_view command_line, const SessionOptions& options,
             const LinkMaker& links, StartCallback done);

  // Start for a maker whose start ends inside the call (ThreadLinks): its
  // result in *link and *id. Any other maker ends the program
  // (std::terminate), as nothing would wait for its `done`.
  botwire::Error Start(std::string_view command_line, const SessionOptions& options,
                       const LinkMaker& links, std::unique_ptr<EngineLink>* link, Id* id);

  // Start and Remove for a caller that drives a GTPSession itself (the
  // regression runner): the engine's ThreadLink is kept here, and Remove
  // ends the session first (End is idempotent) and waits for its orphans.
  botwire::Error Start(std::string_view command_line, const SessionOptions& options,
                       std::shared_ptr<GTPSession>* session);
  void Remove(const std::shared_ptr<GTPSession>& session,
              std::chrono::nanoseconds* orphan_cpu = nullptr);

  // Removes engine `id` once its process has been reaped (after its link's
  // End has finished, or after its link has been destroyed following
  // Detach), forgets its group and ends the orphans that carry its marker
  // (see orphans.h), waiting up to its options' term_grace for them to go
  // after SIGTERM. Returns once they have been reaped; with `orphan_cpu`,
  // adds to it the CPU time they used. (Orphans that ended by themselves
  // before are reaped by any scan and counted to no engine.) An unknown id
  // does nothing.
  void Remove(Id id, std::chrono::nanoseconds* orphan_cpu = nullptr);

  // Remove's work on the helper thread: returns at once; `done` gets the
  // orphans' CPU time, through `post`, once they have been reaped.
  // (Without a thread to spare, the work runs in the caller's flow.)
  void RemoveLater(Id id, Executor post, std::function<void(std::chrono::nanoseconds)> done);

  // Takes engine `id`'s link off the list, so that nothing reaches it once
  // it is destroyed; Remove then finishes. For a link destroyed before its
  // End has finished.
  void Detach(Id id);

  // Marks the match as stopping and asks every engine added and not
  // removed to end (StopSoon). Returns at once.
  void StopAll();

  // Ends every orphan left, marked or not, waiting up to `grace` after
  // SIGTERM. For the end of the match, once every game is over.
  void EndOrphans(std::chrono::milliseconds grace);

  bool Stopping() const { return stopping_.load(); }

 private:
  struct Engine {
    Id id = 0;
    EngineLink* link = nullptr;  // null once detached
    pid_t pid = 0;
    std::string marker;  // the token of its marker
    std::chrono::milliseconds grace{0};
    pid_t starter = 0;  // the thread that started its process
    // The link of an engine started by the GTPSession form of Start.
    std::shared_ptr<EngineLink> owned;
    const GTPSession* session = nullptr;
  };
  // Work for the helper thread.
  struct Removal {
    Engine engine;
    Executor post;
    std::function<void(std::chrono::nanoseconds)> done;
  };

  // In the game's flow, once the link of noted engine `id` is made (null:
  // it could not be): adds the link, or removes the engine (its orphans
  // ended through `post`, or in this flow without one).
  void linked(Id id, botwire::Error error, std::unique_ptr<EngineLink> link,
              const Executor& post, StartCallback done);
  // Takes engine `id` off the list and forgets its group; false when it
  // is not there.
  bool take(Id id, Engine* engine);
  // Forgets the reaped engine and ends its orphans.
  void afterEnd(const Engine& engine, std::chrono::nanoseconds* orphan_cpu = nullptr);
  void helperLoop() EXCLUDES(helper_mu_);

  MarkerSource markers_;
  OrphanReaper orphans_;
  std::atomic<bool> stopping_{false};
  botwire::Mutex mu_;
  Id next_id_ GUARDED_BY(mu_) = 1;
  std::vector<Engine> engines_ GUARDED_BY(mu_);

  // The helper thread and its queue.
  botwire::Mutex helper_mu_;
  botwire::CondVar helper_cv_;
  std::deque<Removal> removals_ GUARDED_BY(helper_mu_);
  bool quit_ GUARDED_BY(helper_mu_) = false;
  std::thread helper_ GUARDED_BY(helper_mu_);  // started by the first RemoveLater
};

}  // namespace botwire::supervise

#endif  // BOTWIRE_SUPERVISE_LIVE_ENGINES_H_
