// How a process link starts its engine (CMDClient, LoopClient): its
// process group, working directory, environment and the longest line it
// reads. A plain value; any thread.
#ifndef BOTWIRE_GTPCOMMAND_CLIENT_OPTIONS_H_
#define BOTWIRE_GTPCOMMAND_CLIENT_OPTIONS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace botwire::gtpcommand {

// How the engine is started.
struct ClientOptions {
  // Start the engine as the leader of a process group of its own, so that
  // Kill reaches it and everything it started, and a Ctrl-C typed at the
  // terminal reaches this program only. The group ends with its leader:
  // once the engine process has ended, whatever it left running in its
  // group is killed (SIGKILL) before the engine is reaped.
  bool own_process_group = false;
  // The engine's working directory; empty: this program's. A program named
  // by a relative path is still found from this program's directory.
  std::string working_directory;
  // Entries "NAME=VALUE" set in the engine's environment on top of this
  // program's (each replaces an entry of the same NAME). Empty: the engine
  // gets this program's environment as it is. Whatever the engine starts
  // inherits them unless it clears them, which lets a caller tell the
  // engine's descendants apart after they have left its process group. An
  // entry without "=" or with a NUL byte fails the start like a NUL byte
  // in an argument ("fork/exec PATH: invalid argument").
  std::vector<std::string> extra_environment = {};
  // A line of either stream longer than this many bytes (its line feed not
  // counted) is cut there; see "Long lines" in cmdclient.h. 0: no limit.
  size_t max_line = 0;
};

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_CLIENT_OPTIONS_H_
