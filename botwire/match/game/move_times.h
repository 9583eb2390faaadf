// A benchmark's view of the match's clock: with the environment variable
// BOTWIRE_MATCH_MOVE_TIMES naming a file, each genmove's measured time (the
// time the player's clock is charged with, or would be without a time
// control) is appended to that file as one line "PID NANOSECONDS\n", PID
// the engine's. The file is opened once, on the first move, with O_APPEND
// (made when missing, never through a link, only a regular file:
// base/file_grow.h); each line is one write(2), so lines of games on
// different threads never mix. A file that cannot be opened or written is
// no fault of the match: the lines are dropped. Any thread.
#ifndef BOTWIRE_MATCH_GAME_MOVE_TIMES_H_
#define BOTWIRE_MATCH_GAME_MOVE_TIMES_H_

#include <sys/types.h>

#include <chrono>

namespace botwire::match::game {

void NoteMoveTime(pid_t engine, std::chrono::nanoseconds measured);

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_MOVE_TIMES_H_
