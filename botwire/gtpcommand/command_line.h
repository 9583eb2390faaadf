// How an engine's command line becomes the program to start: its words,
// and the file that its first word names. Shared by both engine links
// (CMDClient, LoopClient), so that a command line starts the same program
// whichever link runs it.
#ifndef BOTWIRE_GTPCOMMAND_COMMAND_LINE_H_
#define BOTWIRE_GTPCOMMAND_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace botwire::gtpcommand {

// Splits `command_line` into words at runs of Unicode white space (no
// quoting, no escapes): the first word into *name, the others into *args.
// A text without any word returns the error "exec: no command" and
// leaves both as they were. Pure; any thread.
Error SplitCommandLine(std::string_view command_line, std::string* name,
                       std::vector<std::string>* args);

// The file to run for program `name` (FindProgram, spawn.h) when it is
// started in `working_directory` (empty: this program's): a relative path,
// one found on a relative PATH entry included, is made absolute from this
// program's directory, so that it still names the same file after the
// child has entered its own. Failure: FindProgram's, or "getcwd: TEXT".
// Reads the environment and the current directory; any thread.
Error ProgramPath(const std::string& name, const std::string& working_directory,
                  std::string* path);

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_COMMAND_LINE_H_
