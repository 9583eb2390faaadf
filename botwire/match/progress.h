// Tells the user how a match goes, on one descriptor (standard error).
//
// On a terminal it keeps one line that is rewritten after every game:
//   "3/10 games  1 demo 1.0: 2  2 other 2: 1  draws: 0"
// and ends it with a line feed at Finish. Anywhere else it writes one plain
// line per game:
//   "game 3: B+R (resignation), black 1 demo 1.0, white 2 other 2, 57 moves"
// followed by ": " and the detail when the game has one. Engine names and
// the detail are shown as ShownText makes them: on one line, without
// control characters, at most 64 characters each.
//
// Not thread-safe: the caller serialises (the match runner holds its lock).
// Write errors are ignored: progress is never worth failing a match for.
#ifndef BOTWIRE_MATCH_PROGRESS_H_
#define BOTWIRE_MATCH_PROGRESS_H_

#include <cstdint>
#include <map>
#include <string>

#include "botwire/match/game/outcome.h"

namespace botwire::match {

class Progress {
 public:
  // `total`: the games of this run's shard; `done`: those that ended in an
  // earlier run (shown in the count, not in the score).
  Progress(int fd, bool terminal, int64_t total, int64_t done);

  void GameDone(const game::GameOutcome& outcome);
  // Ends the terminal line, if one was written.
  void Finish();

 private:
  const int fd_;
  const bool terminal_;
  const int64_t total_;
  int64_t done_;
  bool line_open_ = false;
  // Wins per engine number, with the engine's label.
  std::map<int64_t, std::pair<std::string, int64_t>> wins_;
  int64_t draws_ = 0;
};

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_PROGRESS_H_
