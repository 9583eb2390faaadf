#include "botwire/match/run_on_loops.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"

#include "botwire/gtpcommand/event_loop.h"
#include "botwire/match/game/game.h"
#include "botwire/supervise/engine_link.h"
#include "botwire/supervise/loop_link.h"
#include "botwire/supervise/task.h"
#include "botwire/supervise/work_queue.h"

namespace botwire::match {
namespace {

constexpr int64_t kMaxLoops = 8;
constexpr int kSpawners = 2;

// The games of one run on event loops, while they are played.
class LoopPlay {
 public:
  explicit LoopPlay(Run* run) : run_(run) {}

  // PlayOnLoops.
  bool Play(int64_t games_at_once);

 private:
  // One of the games at once: its loop, the links made there, and the
  // game in play.
  struct Slot {
    gtpcommand::EventLoop* loop = nullptr;
    supervise::LinkMaker links;
    game::GameSetup setup;
    game::PlayedGame played;
  };

  // On the slot's loop: the slot's next game, as the run hands it out.
  void StartNext(Slot* slot);
  void SlotDone();

  Run* const run_;
  // The writer while games run.
  supervise::WorkQueue* writer_ = nullptr;
  Mutex slots_mu_;
  CondVar slots_cv_;
  int64_t slots_active_ GUARDED_BY(slots_mu_) = 0;  // the slots with a game to come
};

bool LoopPlay::Play(int64_t games_at_once) {
  const int64_t cores = std::max<int64_t>(1, std::thread::hardware_concurrency());
  const int count = static_cast<int>(std::min<int64_t>({games_at_once, cores, kMaxLoops}));
  std::unique_ptr<gtpcommand::LoopThreads> loops;
  if (!gtpcommand::LoopThreads::Start(count, &loops).ok()) return false;
  std::unique_ptr<supervise::WorkQueue> writer;
  if (!supervise::WorkQueue::Start(&writer).ok()) return false;
  // Made after the loops and gone before them: a spawn Posts to a loop.
  std::unique_ptr<supervise::WorkQueue> spawners;
  if (!supervise::WorkQueue::Start(&spawners, kSpawners).ok()) return false;
  writer_ = writer.get();
  std::vector<std::unique_ptr<Slot>> slots;
  for (int64_t i = 0; i < games_at_once; ++i) {
    auto slot = std::make_unique<Slot>();
    slot->loop = loops->loop(static_cast<int>(i % count));
    slot->links = supervise::LoopLinks(slot->loop, spawners.get());
    slots.push_back(std::move(slot));
  }
  {
    MutexLock lock(&slots_mu_);
    slots_active_ = games_at_once;
  }
  for (const std::unique_ptr<Slot>& slot : slots) {
    Slot* s = slot.get();
    if (!s->loop->Post([this, s] { StartNext(s); })) SlotDone();
  }
  {
    MutexLock lock(&slots_mu_);
    slots_cv_.Wait(&slots_mu_, [this]() REQUIRES(slots_mu_) { return slots_active_ == 0; });
  }
  // Every slot has ended: the writer and the spawners are idle, and no
  // game is on a loop.
  spawners.reset();
  writer.reset();
  writer_ = nullptr;
  loops.reset();
  return true;
}

void LoopPlay::StartNext(Slot* slot) {
  const int64_t game = run_->Next();
  if (game == 0) {
    SlotDone();
    return;
  }
  slot->setup = run_->SetupOf(game);
  slot->played = game::PlayedGame{};
  Start(game::PlayGame(slot->setup, &run_->live(), slot->links, &slot->played),
        [this, slot](Error error) {
          // The game's frame goes once this returns; what it played is the
          // slot's until the writer has kept it.
          writer_->Push([this, slot, error] {
            if (!error.ok()) {
              run_->Stop(error);
              SlotDone();
              return;
            }
            if (Error kept = run_->Keep(&slot->played); !kept.ok()) run_->Stop(kept);
            if (!slot->loop->Post([this, slot] { StartNext(slot); })) SlotDone();
          });
        });
}

void LoopPlay::SlotDone() {
  MutexLock lock(&slots_mu_);
  if (--slots_active_ == 0) slots_cv_.SignalAll();
}

}  // namespace

bool PlayOnLoops(Run* run, int64_t games_at_once) { return LoopPlay(run).Play(games_at_once); }

}  // namespace botwire::match
