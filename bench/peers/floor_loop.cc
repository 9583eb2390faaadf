// floor_loop: the floor of the match program's cost, a single-threaded
// loop that does what a match does and nothing else.
//
//   floor_loop GAMES MOVES ENGINE [ARG...]
//
// For each game it starts two engines (ENGINE with its ARGs; they must
// write nothing on standard error, which nobody reads), sends each the set-up a match sends ("boardsize 19",
// "clear_board", "komi 7.5", "time_settings 600 0 0"), then MOVES moves:
// "time_left C 600 0" and "genmove C" to the mover, "play C VERTEX" to the
// other; then "quit" to both and waits for them. Reads and writes block;
// nothing else runs. Exits with 1 when an engine fails or ends early.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/peers/child.h"

namespace {

// Sends one command and reads to the end of its answer (a blank line);
// stores the answer's first line after "= " in *answer.
bool Exchange(bench::peers::Child& engine, const std::string& command, std::string* pending,
              std::string* answer) {
  const std::string line = command + "\n";
  for (size_t at = 0; at < line.size();) {
    const ssize_t n = write(engine.in(), line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  for (;;) {
    const size_t end = pending->find("\n\n");
    if (end != std::string::npos) {
      if (pending->empty() || (*pending)[0] != '=') return false;
      const size_t space = pending->find(' ');
      *answer = space < end ? pending->substr(space + 1, end - space - 1) : "";
      pending->erase(0, end + 2);
      return true;
    }
    char buf[4096];
    const ssize_t n = read(engine.out(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending->append(buf, static_cast<size_t>(n));
  }
}

bool PlayGame(const std::string& path, const std::vector<std::string>& args, long moves) {
  bench::peers::Child engines[2];
  std::string pending[2], answer, error;
  for (auto& e : engines) {
    if (!e.Start(path, args, &error)) {
      std::fprintf(stderr, "floor_loop: %s\n", error.c_str());
      return false;
    }
  }
  for (int i = 0; i < 2; ++i) {
    for (const char* c : {"boardsize 19", "clear_board", "komi 7.5", "time_settings 600 0 0"}) {
      if (!Exchange(engines[i], c, &pending[i], &answer)) return false;
    }
  }
  for (long m = 0; m < moves; ++m) {
    const int mover = static_cast<int>(m % 2);
    const std::string colour = mover == 0 ? "B" : "W";
    if (!Exchange(engines[mover], "time_left " + colour + " 600 0", &pending[mover], &answer) ||
        !Exchange(engines[mover], "genmove " + colour, &pending[mover], &answer) ||
        !Exchange(engines[1 - mover], "play " + colour + " " + answer, &pending[1 - mover],
                  &answer)) {
      return false;
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (!Exchange(engines[i], "quit", &pending[i], &answer)) return false;
    engines[i].CloseInput();
    engines[i].Wait(nullptr);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: floor_loop GAMES MOVES ENGINE [ARG...]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const long games = std::strtol(argv[1], nullptr, 10);
  const long moves = std::strtol(argv[2], nullptr, 10);
  const std::vector<std::string> args(argv + 4, argv + argc);
  for (long g = 0; g < games; ++g) {
    if (!PlayGame(argv[3], args, moves)) return 1;
  }
  return 0;
}
