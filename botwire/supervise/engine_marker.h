// The mark every engine of a match carries, and how a process is found to
// carry it.
//
// Each engine is started with the environment variable BOTWIRE_MATCH_ENGINE
// set to a token of its own, "MATCHPID.N": the match program's pid and the
// engine's serial number in this run. Everything the engine starts inherits
// the variable (unless it clears it), so a process that has left the
// engine's process group, or has lost its parent, can still be told to
// belong to that engine by reading /proc/PID/environ. The mark is what the
// environment held when the process last ran exec (or what it has written
// over that block in place); a process that changed its environment
// through setenv still shows the old block.
//
// Reading another process's environment needs the right to trace it: a
// process of another user, a set-user-id program, or one that made itself
// non-dumpable reads as unreadable, and so does a zombie.
#ifndef BOTWIRE_SUPERVISE_ENGINE_MARKER_H_
#define BOTWIRE_SUPERVISE_ENGINE_MARKER_H_

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace botwire::supervise {

inline constexpr std::string_view kMarkerVariable = "BOTWIRE_MATCH_ENGINE";

// Hands out the tokens of one match: "PID.1", "PID.2", ... with PID this
// process's pid at the time of the call. Any thread.
class MarkerSource {
 public:
  std::string Next();

 private:
  std::atomic<uint64_t> next_{1};
};

// The environment entry that carries `token`: "BOTWIRE_MATCH_ENGINE=TOKEN".
std::string MarkerEntry(std::string_view token);

// The start of the tokens this process hands out: "BOTWIRE_MATCH_ENGINE=PID."
// (an entry, so that a search of an environment can use it as it is).
std::string MarkerEntryPrefixOfThisProcess();

enum class MarkerRead {
  kMarked,      // the token is in *token
  kUnmarked,    // the environment holds no marker
  kUnreadable,  // gone, a zombie, or not ours to read
};

// The marker of process `pid`, from /proc/PID/environ (the first entry of
// the variable, as getenv would see it). A token longer than 255 bytes is
// not one this program handed out and reads as kUnmarked. Any thread.
MarkerRead ReadMarker(pid_t pid, std::string* token);

// The search under ReadMarker, usable in a signal handler: reads the
// environment block from `fd` to its end and looks for the first entry
// that begins with `prefix` (`prefix_size` bytes). When found, copies the
// rest of the entry into `value` (at most `value_size` - 1 bytes and a NUL;
// more is dropped, and *cut says so when `cut` is not null). Returns 1
// when found, 0 when not, -1 on a read error. Makes no allocation and calls
// only read(2).
int FindEnvironEntry(int fd, const char* prefix, size_t prefix_size, char* value,
                     size_t value_size, bool* cut);

}  // namespace botwire::supervise

#endif  // BOTWIRE_SUPERVISE_ENGINE_MARKER_H_
