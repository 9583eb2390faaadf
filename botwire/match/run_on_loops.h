// The event-loop design, the match's own: the games at once are slots
// spread over min(games at once, cores, 8) loop threads
// (gtpcommand/event_loop.h). Each game is a coroutine that lives on its
// slot's loop: its engines' processes are started by one of two spawner
// threads (a start blocks until the child has exec'd, and no loop may
// wait for that) and then linked there (LoopLink over LoopSession); the
// loop's thread owns their pipes and pidfds, and every reply, deadline (a
// timer of the loop) and end resumes the game there. When a game ends,
// the writer thread keeps it (Run::Keep: the record flushed to disk and
// renamed, the results line, the progress, the report), so that no loop
// waits for the disk, and then starts the slot's next game on the same
// loop. No thread is made per game or engine: with the main thread, the
// writer, the spawners, the live list's helper and the signal thread, the
// match keeps within 14 threads however many games are at once.
#ifndef BOTWIRE_MATCH_RUN_ON_LOOPS_H_
#define BOTWIRE_MATCH_RUN_ON_LOOPS_H_

#include <cstdint>

#include "botwire/match/run.h"

namespace botwire::match {

// Plays the run's games, `games_at_once` at once, and returns true once
// every one has ended and the loops, the writer and the spawners are gone.
// Returns false, having played nothing, when the loops, the writer or the
// spawners cannot be started. A game whose play fails, or that cannot be
// kept, stops the run (Run::Stop). The match's main flow.
bool PlayOnLoops(Run* run, int64_t games_at_once);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_RUN_ON_LOOPS_H_
