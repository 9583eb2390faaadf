// botwire-regress: runs GTP regression suites (".tst" files, tst_file.h)
// against an engine and reports what passed.
//
// RunRegress runs the files -threads at a time, each on a worker thread of
// its own with an engine of its own (run_file.h), the longest first when an
// earlier -results file says how long each took (the others after them, in
// the order given). As each file finishes, its line is printed on standard
// output (summary_text.h); at the end come the unexpected results and the
// total, and the -results and -junit files are written whole (each through
// a temporary file renamed into place, so that a reader never sees half of
// one). On a terminal, standard error shows a progress line.
//
// Outputs. Before the first engine starts, every output's name (-results,
// -junit, and the -report directory and each of its pages) must hold
// nothing or a regular file (a directory for -report's own name): a link,
// a device, a FIFO or a directory in its place ends the run with status 2
// and nothing written. The run then holds a lock beside -results
// ("PATH.lock", base/file_lock.h) from the read of the earlier results to
// the rename of the new ones, so that a second run on the same file ends
// with status 2 ("botwire-regress: -results PATH: in use by another run")
// before it starts an engine.
//
// Stops. SIGINT, SIGTERM, SIGHUP or SIGQUIT end every engine at once; the
// tests left are not run, the files are written as far as they got, and
// the program ends with 128 + the signal's number. A crash of the program
// kills its engines' process groups. The program is a child subreaper: what
// an engine starts outside its process group is ended with the engine's
// file, and whatever is left at the end.
#ifndef BOTWIRE_REGRESS_REGRESS_H_
#define BOTWIRE_REGRESS_REGRESS_H_

#include "botwire/regress/options.h"

namespace botwire::regress {

// Returns the exit status: 0 when every test passed, failed as expected,
// was ignored or had no expectation; 1 when any test is unexpected, an
// error, a timeout or not run, or an engine cannot start; 2 when a file
// cannot be read, an output is refused or in use, or an output cannot be
// written at the end ("botwire-regress: TEXT" on standard error, such as
// "cannot write r.jsonl: permission denied"; the other outputs are still
// written); 128+N when stopped by signal N. Call once, from main's
// flow, before any other thread has started.
int RunRegress(const RegressOptions& options);

}  // namespace botwire::regress

#endif  // BOTWIRE_REGRESS_REGRESS_H_
