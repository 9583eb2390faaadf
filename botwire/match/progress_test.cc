#include "botwire/match/progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"

namespace botwire::match {
namespace {

GameOutcome Game(int64_t number, int64_t black_engine, std::string result, int64_t winner,
                 Reason reason, std::string detail = "") {
  GameOutcome o;
  o.game = number;
  o.black.engine = black_engine;
  o.black.name = black_engine == 1 ? "One" : "Two";
  o.white.engine = 3 - black_engine;
  o.white.name = black_engine == 1 ? "Two" : "One";
  o.result = std::move(result);
  o.winner = winner;
  o.reason = reason;
  o.detail = std::move(detail);
  o.moves = 1;
  return o;
}

// What Progress writes for these games, on a terminal or not.
std::string Written(bool terminal) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  {
    Progress progress(fds[1], terminal, 5, 1);  // one game done before
    progress.GameDone(Game(2, 1, "B+R", 1, Reason::kResignation));
    progress.GameDone(Game(3, 2, "B+F", 1, Reason::kEngineEnded, "genmove W:\nexit status 1"));
    progress.GameDone(Game(4, 1, "Void", 0, Reason::kInterrupted));
    progress.GameDone(Game(5, 2, "0", 0, Reason::kScore));
    progress.Finish();
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
    text.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  return text;
}

TEST(ProgressTest, OneLineRewrittenOnATerminal) {
  const std::string clear = "\r\x1b[K";
  EXPECT_EQ(Written(true),
            clear + "2/5 games  1 One: 1  2 Two: 0  draws: 0" +  //
                clear + "3/5 games  1 One: 1  2 Two: 1  draws: 0" +
                // An interrupted game is not done.
                clear + "3/5 games  1 One: 1  2 Two: 1  draws: 0" +
                clear + "4/5 games  1 One: 1  2 Two: 1  draws: 1\n");
}

TEST(ProgressTest, OneLinePerGameElsewhere) {
  EXPECT_EQ(Written(false),
            "game 2: B+R (resignation), black 1 One, white 2 Two, 1 move\n"
            "game 3: B+F (engine ended), black 2 Two, white 1 One, 1 move: genmove W: exit "
            "status 1\n"
            "game 4: Void (interrupted), black 1 One, white 2 Two, 1 move\n"
            "game 5: 0 (score), black 2 Two, white 1 One, 1 move\n");
}

}  // namespace
}  // namespace botwire::match
