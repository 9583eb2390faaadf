// The thread-per-game design, which BOTWIRE_MATCH_DESIGN=threads selects
// (and the match falls back on when the event loops cannot be made): each
// of the games at once runs on a thread of its own, over GTPSession
// (ThreadLinks, on the program's one session loop), from the start of its
// engines to the keeping of its record and line (Run::Keep, on that
// thread), and then takes the next game. The design of earlier releases,
// kept for the benchmarks' comparison; results, records and messages are
// the same as on the loops (run_on_loops.h).
#ifndef BOTWIRE_MATCH_RUN_ON_THREADS_H_
#define BOTWIRE_MATCH_RUN_ON_THREADS_H_

#include <cstdint>

#include "botwire/match/run.h"

namespace botwire::match {

// Plays the run's games, `threads` at once, and returns once every one
// has ended (fewer threads when no more can be made; with none at all the
// games are played in the calling thread). A game whose play fails, or
// that cannot be kept, stops the run (Run::Stop). The match's main flow.
void PlayOnThreads(Run* run, int64_t threads);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_RUN_ON_THREADS_H_
