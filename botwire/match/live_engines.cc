#include "botwire/match/live_engines.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "botwire/match/crash_cleanup.h"

namespace botwire::match {

botwire::Error LiveEngines::Start(std::string_view command_line, const SessionOptions& options,
                                     std::shared_ptr<GTPSession>* session) {
  if (stopping_.load()) return botwire::Error::Failure("the match is stopping");
  const std::string marker = markers_.Next();
  SessionOptions marked = options;
  marked.client.extra_environment.push_back(MarkerEntry(marker));
  std::shared_ptr<GTPSession> started;
  bool added = false;
  // The engine is this thread's child: its orphans come to this thread, or
  // to the main thread.
  const pid_t starter = gettid();
  {
    // No orphan scan may see the new process before it is noted as an
    // engine: its exit status belongs to the link.
    auto hold = orphans_.HoldForStart();
    if (botwire::Error error = NewGTPSession(command_line, marked, &started); !error.ok()) {
      return error;
    }
    orphans_.NoteEngine(started->pid());
    std::lock_guard<std::mutex> lock(mu_);
    if (!stopping_.load()) {
      engines_.push_back({started, marker, options.term_grace, starter});
      NoteEngineGroup(started->pid());
      added = true;
    }
  }
  if (!added) {
    started->End();
    afterEnd(started->pid(), marker, options.term_grace, starter);
    return botwire::Error::Failure("the match is stopping");
  }
  *session = std::move(started);
  return botwire::Error();
}

void LiveEngines::Remove(const std::shared_ptr<GTPSession>& session,
                         std::chrono::nanoseconds* orphan_cpu) {
  // Its pid may be forgotten only once the link has reaped it; End returns
  // at once when it has run already.
  session->End();
  Engine engine;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = std::find_if(engines_.begin(), engines_.end(),
                                 [&session](const Engine& e) { return e.session == session; });
    if (it == engines_.end()) return;
    engine = std::move(*it);
    engines_.erase(it);
    ForgetEngineGroup(session->pid());
  }
  afterEnd(session->pid(), engine.marker, engine.grace, engine.starter, orphan_cpu);
}

void LiveEngines::afterEnd(pid_t pid, const std::string& marker,
                           std::chrono::milliseconds grace, pid_t starter,
                           std::chrono::nanoseconds* orphan_cpu) {
  orphans_.ForgetEngine(pid);
  orphans_.EndOrphansOf(marker, grace, starter, orphan_cpu);
}

void LiveEngines::StopAll() {
  std::vector<std::shared_ptr<GTPSession>> ending;
  {
    // Under the lock, so that no Start slips in after the list is taken.
    std::lock_guard<std::mutex> lock(mu_);
    stopping_.store(true);
    for (const Engine& engine : engines_) ending.push_back(engine.session);
  }
  std::vector<std::thread> enders;
  enders.reserve(ending.size());
  for (const auto& session : ending) {
    try {
      enders.emplace_back([session] { session->End(); });
    } catch (const std::system_error&) {
      session->End();  // no thread to spare: end this one here
    }
  }
  for (std::thread& ender : enders) ender.join();
}

void LiveEngines::EndOrphans(std::chrono::milliseconds grace) { orphans_.EndAllOrphans(grace); }

}  // namespace botwire::match
