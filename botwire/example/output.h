// The driver's two ways of speaking: a line on standard output, and the
// fatal stop.
//
// Standard output is shared with the traffic log that the engine link's
// reader tasks write, so each line is built whole and goes out in one
// write; nothing is buffered across lines. Both functions may be called
// from any thread.
#ifndef BOTWIRE_EXAMPLE_OUTPUT_H_
#define BOTWIRE_EXAMPLE_OUTPUT_H_

#include <string_view>

#include "botwire/gtpcommand/result.h"

namespace botwire::example {

// Writes `text` and a line feed to standard output in one write. A failed
// write is not reported: the run has nowhere else to say so.
void PrintLine(std::string_view text);

// Writes the record's printed form (gtpcommand::FormatResult) and a line
// feed the same way, from its pieces, so that a long record is not copied.
void PrintResult(const gtpcommand::Result& result);

// Writes "panic: ", `text` and a line feed to standard error and ends the
// process at once with status 2. Nothing is cleaned up: engine pipes stay
// open until the process is gone, no destructor runs, no task is waited
// for.
[[noreturn]] void Panic(std::string_view text);

}  // namespace botwire::example

#endif  // BOTWIRE_EXAMPLE_OUTPUT_H_
