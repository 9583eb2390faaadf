// How the end of an engine process is described to the exchange.
#ifndef BOTWIRE_GTPCOMMAND_EXIT_DESCRIPTION_H_
#define BOTWIRE_GTPCOMMAND_EXIT_DESCRIPTION_H_

#include <string>

namespace botwire::gtpcommand {

// Describes a status from waitpid():
//   exit status 3
//   signal: killed
//   signal: segmentation fault (core dumped)
//   signal: signal 16              (a signal without a description)
// A normal end with status 0 reads "exit status 0", like any other status,
// so that the exit line still begins with "? " and ends a pending command.
// Pure; any thread.
std::string DescribeWaitStatus(int status);

// The description of signal `sig` ("killed" for SIGKILL), or an empty text
// for a signal that has none.
const char* SignalDescription(int sig);

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_EXIT_DESCRIPTION_H_
