// The logs of one game's engines (-log-dir DIR): per engine, a file with
// every line the match wrote to it and every line it wrote on standard
// output and standard error, each stamped with the milliseconds since the
// game started.
//
// Files. DIR/game-NNNNNN-ROLE.log: NNNNNN the game number, zero-padded to
// 6 digits (more when it has more), ROLE "black", "white" or "referee".
// Names come from the number and the role alone, never from engine text.
// A file is opened for appending (a game played again, as a continued
// match does, adds to its files; nothing is lost), created with mode 0644,
// and refused when a symbolic link stands in its place.
//
// Lines. Each opening first writes "# game N ROLE, started TIME" (TIME in
// UTC, "2026-12-24T17:50:50Z"); then one line per traffic line:
//   MS C TEXT
// MS the milliseconds since the game started, C the stream as the session
// names it ('>' written to the engine, '<' its standard output, '!' its
// standard error), TEXT the line as it came, without its line feed. The
// referee's file also holds the match's own notes, with C '#': where the
// match's board would have judged a move otherwise than the referee did.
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

  // The log of game `game` in `dir`, its time stamps counted from `start`
  // (the game's start). Opens nothing yet.
  GameLog(std::string dir, int64_t game,
          std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());

  // Opens the file of `role` and stores its callback (for
  // SessionOptions::traffic) in *traffic. Error, with nothing stored:
  //   cannot open log DIR/game-000001-black.log: ERRNO TEXT
  botwire::Error Open(Role role, Traffic* traffic) const;

  // DIR/game-NNNNNN-ROLE.log. Pure.
  static std::string Path(const std::string& dir, int64_t game, Role role);

 private:
  const std::string dir_;
  const int64_t game_;
  const std::chrono::steady_clock::time_point start_;
};

// Creates `dir` and its parents when missing. Any thread. Error:
//   cannot create -log-dir DIR: TEXT
botwire::Error MakeLogDir(const std::string& dir);

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_GAME_LOG_H_
