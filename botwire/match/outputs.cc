#include "botwire/match/outputs.h"

#include <errno.h>
#include <sys/stat.h>

#include <string>

#include "base/errno_text.h"
#include "base/file_replace.h"

namespace botwire::match {
namespace {

// "DIR" of "DIR/NAME" (slashes at the end left out); "." for a bare
// name, "/" for "/NAME".
std::string DirectoryOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  while (slash > 0 && path[slash - 1] == '/') --slash;
  return slash == 0 ? "/" : path.substr(0, slash);
}

Error CannotLook(const std::string& path, int err) {
  return Error::Failure(ErrorCode::kIo, "cannot look at " + path + ": " + ErrnoText(err));
}

// The directory a file `path` of option `flag` goes into exists.
Error CheckFileDirectory(const std::string& flag, const std::string& path) {
  const std::string dir = DirectoryOf(path);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return Error::Failure(ErrorCode::kRefused, flag + " " + path + ": no directory " + dir);
    }
    return CannotLook(dir, errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    return Error::Failure(ErrorCode::kRefused,
                          flag + " " + path + ": " + dir + " is not a directory");
  }
  return Error();
}

// `dir` is a directory, or can be made: missing, below a directory.
Error CheckDirectory(const std::string& flag, const std::string& dir) {
  std::string at = dir;
  for (;;) {
    struct stat st;
    if (stat(at.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Error();
      return Error::Failure(ErrorCode::kRefused, flag + " " + dir +
                                                     (at == dir ? "" : ": " + at) +
                                                     " is not a directory");
    }
    // ENOTDIR: a file on the way up, which the walk comes to.
    if (errno != ENOENT && errno != ENOTDIR) return CannotLook(at, errno);
    const std::string up = DirectoryOf(at);
    if (up == at) return Error();  // "/" or "." missing: nothing to look at
    at = up;
  }
}

}  // namespace

Error CheckOutputs(const MatchOptions& options) {
  if (!options.results.empty()) {
    if (Error checked = CheckFileDirectory("-results", options.results); !checked.ok()) {
      return checked;
    }
  }
  if (!options.report.empty()) {
    if (Error checked = CheckFileDirectory("-report", options.report); !checked.ok()) {
      return checked;
    }
    if (Error target = CheckOutputTarget(options.report); !target.ok()) {
      if (target.Is(ErrorCode::kIo)) {
        return Error::Failure(ErrorCode::kIo,
                              "cannot look at " + options.report + ": " + target.text());
      }
      return Error::Failure(ErrorCode::kRefused, "-report " + options.report + " " + target.text());
    }
  }
  if (!options.sgf_dir.empty()) {
    if (Error checked = CheckDirectory("-sgf-dir", options.sgf_dir); !checked.ok()) return checked;
  }
  if (!options.log_dir.empty()) {
    if (Error checked = CheckDirectory("-log-dir", options.log_dir); !checked.ok()) return checked;
  }
  return Error();
}

}  // namespace botwire::match
