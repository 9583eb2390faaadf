// The logs of one game's engines (-log-dir DIR): per engine, a file with
// every line the match wrote to it and every line it wrote on standard
// output and standard error, each stamped with the milliseconds since the
// game started.
//
// Files. DIR/RUN-game-NNNNNN-ROLE.log: RUN the run's own name (LogRunName:
// the match's identity, the run's start and its process), NNNNNN the game
// number, zero-padded to 6 digits (more when it has more), ROLE "black",
// "white" or "referee". Names come from the identity, the start, the
// number and the role alone, never from engine text. Each file is made
// new (O_CREAT | O_EXCL, never through a link, only where nothing stands;
// base/file_grow.h) with mode 0666 less the umask, then only appended to:
// two runs in one directory never share a file, and the logs of a run that
// crashed are left as they were when a later run plays its games again.
//
// Lines. Each file first holds "# game N ROLE, started TIME" (TIME in UTC,
// "2026-12-24T17:50:50Z"); then one line per traffic line:
//   MS C TEXT
// MS the milliseconds since the game started, C the stream as the session
// names it ('>' written to the engine, '<' its standard output, '!' its
// standard error), TEXT the line as it came, without its line feed. The
// referee's file also holds the match's own notes, with C '#': where the
// match's board would have judged a move otherwise than the referee did.
//
// Size. A file holds at most `cap` bytes of lines (kLogCap, 64 MiB, unless
// the GameLog is given less): the first line that would pass it is not
// written, and in its place comes, once, the line
//   # log cut at 64 MiB: later lines are not kept
// after which the file takes nothing more; the game goes on.
//
// Memory. A file keeps at most 16 KiB of lines not yet written: it writes
// them out when that fills, after every line that is not standard error
// (so the log is on disk up to each command and answer) and when it
// closes. A failed write stops that file's log; the game goes on.
//
// Threads and ownership. A GameLog is made and used by its game's flow.
// The callbacks it hands out may be called from any thread and share
// ownership of their file, which is flushed and closed when the last
// callback is dropped (when the session holding it has gone), so a reader
// task that delivers a line late never writes to a closed descriptor.
#ifndef BOTWIRE_MATCH_GAME_GAME_LOG_H_
#define BOTWIRE_MATCH_GAME_GAME_LOG_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace botwire::match::game {

class GameLog {
 public:
  enum class Role { kBlack, kWhite, kReferee };
  using Traffic = std::function<void(char stream, std::string_view line)>;

  static constexpr size_t kLogCap = size_t{64} << 20;

  // The logs of game `game` of run `run` (LogRunName's; empty: the names
  // start with "game-") in `dir`, their time stamps counted from `start`
  // (the game's start), each file cut at `cap` bytes. Opens nothing yet.
  GameLog(std::string dir, std::string run, int64_t game,
          std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(),
          size_t cap = kLogCap);

  // Makes the file of `role` and stores its callback (for
  // SessionOptions::traffic) in *traffic. Error, with nothing stored:
  //   cannot open log DIR/RUN-game-000001-black.log: TEXT
  // TEXT the errno text ("no such file or directory"), "file exists", or
  // what stands there ("is a symbolic link", "is a FIFO").
  botwire::Error Open(Role role, Traffic* traffic) const;

  // DIR/RUN-game-NNNNNN-ROLE.log. Pure.
  static std::string Path(const std::string& dir, const std::string& run, int64_t game,
                          Role role);

 private:
  const std::string dir_;
  const std::string run_;
  const int64_t game_;
  const std::chrono::steady_clock::time_point start_;
  const size_t cap_;
};

// The name of this run's logs for the match of identity `id`:
// "ID-20270104T115200Z-4242", the UTC time of the first call in this
// process and its process id, so that no two runs, one after the other or
// at once, name a log alike. Any thread; every call in a process gives
// the same time.
std::string LogRunName(std::string_view id);

// Creates `dir` and its parents when missing. Any thread. Error:
//   cannot create -log-dir DIR: TEXT
botwire::Error MakeLogDir(const std::string& dir);

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_GAME_LOG_H_
