// Record replay: plays the main line of an SGF record into one engine and
// prints the engine's answer to Black's next move.
//
// Main flow only. Returns after printing the answer record; the engine's
// client is left open (its pipes close when the process ends). A failure
// it cannot go on from (the engine cannot start, the final move fails) ends
// the process with the fatal stop instead.
#ifndef BOTWIRE_EXAMPLE_REPLAY_H_
#define BOTWIRE_EXAMPLE_REPLAY_H_

#include "botwire/example/flags.h"

namespace botwire::example {

// Starts the engine from options.shell and replays options.sgf: for each
// main-line node its set-up stones, a "落子" line, then its move, each as a
// "play" command whose answer and error are ignored (a vertex the link
// refuses to send, such as one holding a line feed, included). Then asks
// "genmove B" and prints the whole record. The traffic log stays off.
void RunReplay(const Options& options);

}  // namespace botwire::example

#endif  // BOTWIRE_EXAMPLE_REPLAY_H_
