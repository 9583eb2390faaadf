// The open files a match needs, against the limit the system sets.
//
// Each engine costs the match: the three pipe ends of its standard
// streams, a pidfd for its end, its /proc/PID/stat and the list of its
// children (process_cpu.h) and, with -log-dir, its log file. A game has its two players and, with
// -referee, the referee; -threads games run at once. Beside them the
// match keeps a fixed allowance for its own files (standard streams,
// results file and lock, report, records being written, the signal
// watcher's), for each of up to 8 loops its epoll, eventfd and timerfd,
// and for the pipes that exist only while an engine is being spawned
// (the child's ends and the exec-status pipe, on each spawner thread at
// once). A match whose games at once would run out of descriptors is
// refused before its first game, instead of losing games to "too many open
// files" part-way.
#ifndef BOTWIRE_MATCH_OPEN_FILES_H_
#define BOTWIRE_MATCH_OPEN_FILES_H_

#include <cstdint>

#include "base/error.h"
#include "botwire/match/options.h"

namespace botwire::match {

// The descriptors of one engine (one more with its log file), and the
// match's own allowance.
inline constexpr int64_t kFilesPerEngine = 6;
inline constexpr int64_t kFilesOfTheMatch = 96;

// The descriptors `options` needs with all its -threads games in play.
int64_t OpenFilesNeeded(const MatchOptions& options);

// Raises the soft limit of open files (RLIMIT_NOFILE) to the hard limit
// (left as it is when that fails), then compares it with what `options`
// needs. Error, when it is too low:
//   -threads N needs D open files; the limit is L
// Main's flow, before any engine starts.
botwire::Error RaiseOpenFileLimit(const MatchOptions& options);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_OPEN_FILES_H_
