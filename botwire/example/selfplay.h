// Self-play: games against a fresh engine each, with the live-task count
// printed around every game and move so that engine tasks that outlive
// their game show up in the output.
//
// Main flow only. Returns after the last game; a failure it cannot go on
// from (the engine cannot start, a move fails, a move's analysis holds no
// candidate) ends the process with the fatal stop instead.
#ifndef BOTWIRE_EXAMPLE_SELFPLAY_H_
#define BOTWIRE_EXAMPLE_SELFPLAY_H_

#include "botwire/example/flags.h"

namespace botwire::example {

// Plays options.game games (none when 0 or less) of options.move moves
// each, starting every game's engine from options.shell and sending it the
// words of options.afters, then "clear_board". Each game's pipes are closed
// at its end; its engine and tasks are not waited for.
void RunSelfPlay(const Options& options);

}  // namespace botwire::example

#endif  // BOTWIRE_EXAMPLE_SELFPLAY_H_
