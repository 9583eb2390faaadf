#include "botwire/match/live_engines.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "botwire/match/crash_cleanup.h"

namespace botwire::match {

bool LiveEngines::Add(const std::shared_ptr<GTPSession>& session) {
  std::lock_guard<std::mutex> lock(mu_);
  if (stopping_.load()) return false;
  sessions_.push_back(session);
  NoteEngineGroup(session->pid());
  return true;
}

void LiveEngines::Remove(const std::shared_ptr<GTPSession>& session) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = std::find(sessions_.begin(), sessions_.end(), session);
  if (it == sessions_.end()) return;
  sessions_.erase(it);
  ForgetEngineGroup(session->pid());
}

void LiveEngines::StopAll() {
  std::vector<std::shared_ptr<GTPSession>> ending;
  {
    // Under the lock, so that no Add slips in after the list is taken.
    std::lock_guard<std::mutex> lock(mu_);
    stopping_.store(true);
    ending = sessions_;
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

}  // namespace botwire::match
