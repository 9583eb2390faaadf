#include "botwire/supervise/live_engines.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "botwire/supervise/crash_cleanup.h"

namespace botwire::supervise {

LiveEngines::~LiveEngines() {
  std::thread helper;
  {
    botwire::MutexLock lock(&helper_mu_);
    quit_ = true;
    helper = std::move(helper_);
  }
  helper_cv_.SignalAll();
  if (helper.joinable()) helper.join();
}

void LiveEngines::Start(std::string_view command_line, const SessionOptions& options,
                        const LinkMaker& links, StartCallback done) {
  Engine engine;
  engine.marker = markers_.Next();
  engine.grace = options.term_grace;
  SessionOptions marked = options;
  marked.client.extra_environment.push_back(MarkerEntry(engine.marker));
  // Written on the thread that starts the process, read in the game's
  // flow after it: the maker orders the two.
  auto noted = std::make_shared<Id>(0);
  LinkMaker::AroundSpawn around = [this, engine, noted](const LinkMaker::SpawnFn& spawn) mutable {
    if (stopping_.load()) return botwire::Error::Failure("the match is stopping");
    // No orphan scan may see the new process before it is noted as an
    // engine: its exit status belongs to the link.
    auto hold = orphans_.HoldForStart();
    if (botwire::Error error = spawn(&engine.pid); !error.ok()) return error;
    // The engine is this thread's child: its orphans come to this thread,
    // or to the main thread.
    engine.starter = gettid();
    orphans_.NoteEngine(engine.pid);
    botwire::MutexLock lock(&mu_);
    engine.id = next_id_++;
    engines_.push_back(engine);
    NoteEngineGroup(engine.pid);
    *noted = engine.id;
    return botwire::Error();
  };
  links.start_async(command_line, marked, std::move(around),
                    [this, noted, post = links.post, done = std::move(done)](
                        botwire::Error error, std::unique_ptr<EngineLink> link) mutable {
                      if (*noted == 0) {
                        done(Started{std::move(error), nullptr, 0});
                        return;
                      }
                      linked(*noted, std::move(error), std::move(link), post, std::move(done));
                    });
}

void LiveEngines::linked(Id id, botwire::Error error, std::unique_ptr<EngineLink> link,
                         const Executor& post, StartCallback done) {
  if (error.ok()) {
    botwire::MutexLock lock(&mu_);
    for (Engine& engine : engines_) {
      if (engine.id != id) continue;
      engine.link = link.get();
      // A stop that came while the process started asks it to end now.
      if (stopping_.load()) link->StopSoon();
    }
  }
  if (error.ok()) {
    done(Started{botwire::Error(), std::move(link), id});
    return;
  }
  // The engine was noted, and its link could not be made: it has been
  // reaped, and goes like any engine that has ended.
  if (!post) {
    Remove(id);
    done(Started{std::move(error), nullptr, 0});
    return;
  }
  RemoveLater(id, post, [error = std::move(error), done = std::move(done)](
                                  std::chrono::nanoseconds) mutable {
    done(Started{std::move(error), nullptr, 0});
  });
}

botwire::Error LiveEngines::Start(std::string_view command_line, const SessionOptions& options,
                                  const LinkMaker& links, std::unique_ptr<EngineLink>* link,
                                  Id* id) {
  std::optional<Started> result;
  Start(command_line, options, links, [&result](Started started) {
    result.emplace(std::move(started));
  });
  if (!result) std::terminate();
  if (!result->error.ok()) return result->error;
  *link = std::move(result->link);
  *id = result->id;
  return botwire::Error();
}

botwire::Error LiveEngines::Start(std::string_view command_line, const SessionOptions& options,
                                  std::shared_ptr<GTPSession>* session) {
  std::unique_ptr<EngineLink> link;
  Id id = 0;
  if (botwire::Error error = Start(command_line, options, ThreadLinks(), &link, &id);
      !error.ok()) {
    return error;
  }
  std::shared_ptr<GTPSession> started = static_cast<ThreadLink*>(link.get())->session();
  botwire::MutexLock lock(&mu_);
  for (Engine& engine : engines_) {
    if (engine.id != id) continue;
    engine.session = started.get();
    engine.owned = std::move(link);
  }
  *session = std::move(started);
  return botwire::Error();
}

void LiveEngines::Remove(const std::shared_ptr<GTPSession>& session,
                         std::chrono::nanoseconds* orphan_cpu) {
  // Its pid may be forgotten only once the link has reaped it; End returns
  // at once when it has run already.
  session->End();
  Id id = 0;
  {
    botwire::MutexLock lock(&mu_);
    for (const Engine& engine : engines_) {
      if (engine.session == session.get()) id = engine.id;
    }
  }
  if (id != 0) Remove(id, orphan_cpu);
}

bool LiveEngines::take(Id id, Engine* engine) {
  botwire::MutexLock lock(&mu_);
  const auto it =
      std::find_if(engines_.begin(), engines_.end(), [id](const Engine& e) { return e.id == id; });
  if (it == engines_.end()) return false;
  *engine = std::move(*it);
  engines_.erase(it);
  ForgetEngineGroup(engine->pid);
  return true;
}

void LiveEngines::Detach(Id id) {
  botwire::MutexLock lock(&mu_);
  for (Engine& engine : engines_) {
    if (engine.id == id) engine.link = nullptr;
  }
}

void LiveEngines::Remove(Id id, std::chrono::nanoseconds* orphan_cpu) {
  Engine engine;
  if (!take(id, &engine)) return;
  engine.owned.reset();  // an owned link: its StopSoon's thread is joined here
  afterEnd(engine, orphan_cpu);
}

void LiveEngines::RemoveLater(Id id, Executor post,
                              std::function<void(std::chrono::nanoseconds)> done) {
  Removal removal;
  if (!take(id, &removal.engine)) {
    post([done = std::move(done)] { done(std::chrono::nanoseconds(0)); });
    return;
  }
  removal.post = std::move(post);
  removal.done = std::move(done);
  bool no_thread = false;
  {
    botwire::MutexLock lock(&helper_mu_);
    if (!helper_.joinable() && !quit_) {
      try {
        helper_ = std::thread([this] { helperLoop(); });
      } catch (const std::system_error&) {
        no_thread = true;
      }
    }
    if (!no_thread) removals_.push_back(std::move(removal));
  }
  if (no_thread) {
    // No thread to spare: the work is done here.
    std::chrono::nanoseconds cpu{0};
    afterEnd(removal.engine, &cpu);
    removal.post([done = std::move(removal.done), cpu] { done(cpu); });
    return;
  }
  helper_cv_.Signal();
}

void LiveEngines::helperLoop() {
  for (;;) {
    Removal removal;
    {
      botwire::MutexLock lock(&helper_mu_);
      helper_cv_.Wait(&helper_mu_,
                      [this]() REQUIRES(helper_mu_) { return quit_ || !removals_.empty(); });
      if (removals_.empty()) return;  // quit_, and nothing left to do
      removal = std::move(removals_.front());
      removals_.pop_front();
    }
    std::chrono::nanoseconds cpu{0};
    afterEnd(removal.engine, &cpu);
    removal.post([done = std::move(removal.done), cpu] { done(cpu); });
  }
}

void LiveEngines::afterEnd(const Engine& engine, std::chrono::nanoseconds* orphan_cpu) {
  orphans_.ForgetEngine(engine.pid);
  orphans_.EndOrphansOf(engine.marker, engine.grace, engine.starter, orphan_cpu);
}

void LiveEngines::StopAll() {
  // Under the lock, so that no Start slips in after the list is taken and
  // no link is destroyed while it is asked to end.
  botwire::MutexLock lock(&mu_);
  stopping_.store(true);
  for (const Engine& engine : engines_) {
    if (engine.link != nullptr) engine.link->StopSoon();
  }
}

void LiveEngines::EndOrphans(std::chrono::milliseconds grace) { orphans_.EndAllOrphans(grace); }

}  // namespace botwire::supervise
