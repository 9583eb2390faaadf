#include "botwire/gtpcommand/command_line.h"

#include <errno.h>
#include <unistd.h>

#include <cstdlib>

#include "base/errno_text.h"
#include "botwire/gtpcommand/spawn.h"
#include "textutil/unicode.h"

namespace botwire::gtpcommand {

Error SplitCommandLine(std::string_view command_line, std::string* name,
                       std::vector<std::string>* args) {
  std::vector<std::string_view> words = textutil::SplitFields(command_line);
  if (words.empty()) return Error::Failure("exec: no command");
  *name = std::string(words[0]);
  args->assign(words.begin() + 1, words.end());
  return Error();
}

Error ProgramPath(const std::string& name, const std::string& working_directory,
                  std::string* path) {
  Error found = FindProgram(name, path);
  if (!found.ok()) return found;
  if (!working_directory.empty() && !path->empty() && (*path)[0] != '/') {
    char* here = getcwd(nullptr, 0);
    if (here == nullptr) return Error::Failure("getcwd: " + ErrnoText(errno));
    *path = std::string(here) + "/" + *path;
    free(here);
  }
  return Error();
}

}  // namespace botwire::gtpcommand
