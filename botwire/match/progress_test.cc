#include "botwire/match/progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace botwire::match {
namespace {

game::GameOutcome Game(int64_t number, int64_t black_engine, std::string result, int64_t winner,
                 game::Reason reason, std::string detail = "") {
  game::GameOutcome o;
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

// What Progress writes for `games`, on a terminal or not.
std::string Written(bool terminal, const std::vector<game::GameOutcome>& games) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  {
    Progress progress(fds[1], terminal, 5, 1);  // one game done before
    for (const game::GameOutcome& game : games) progress.GameDone(game);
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

std::string Written(bool terminal) {
  return Written(terminal,
                 {Game(2, 1, "B+R", 1, game::Reason::kResignation),
                  Game(3, 2, "B+F", 1, game::Reason::kEngineEnded, "genmove W:\nexit status 1"),
                  Game(4, 1, "Void", 0, game::Reason::kInterrupted),
                  Game(5, 2, "0", 0, game::Reason::kScore)});
}

TEST(ProgressTest, OneLineRewrittenOnATerminal) {
  const std::string clear = "\r\x1b[K";
  // The count starts at the one game done before, so the first line says 2/5 while the score holds
  // a single win.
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

namespace botwire::match {
namespace {

TEST(ProgressTest, EngineTextReachesTheTerminalCleanedAndCut) {
  // A name that would retitle the terminal window, and an answer of a
  // hundred characters.
  game::GameOutcome game = Game(1, 1, "W+F", -1, game::Reason::kEngineError,
                          "genmove B: " + std::string(100, 'x'));
  game.black.name = "Evil\x1b]0;owned\x07";
  EXPECT_EQ(Written(false, {game}),
            "game 1: W+F (engine error), black 1 Evil\ufffd]0;owned\ufffd, white 2 Two, 1 move: "
            "genmove B: " + std::string(52, 'x') + "\u2026\n");
  const std::string line = Written(true, {game});
  EXPECT_EQ(line, "\r\x1b[K2/5 games  1 Evil\ufffd]0;owned\ufffd: 0  2 Two: 1  draws: 0\n");
}

}  // namespace
}  // namespace botwire::match

namespace botwire::match {
namespace {

// A count that took as alive stones an engine listed as dead leaves its
// warning above the score line, which goes on being rewritten.
TEST(ProgressTest, AWarningStaysOnTheTerminal) {
  game::GameOutcome o = Game(2, 1, "W+24.5", -1, game::Reason::kAreaCount,
                             "counted alive, listed as dead by Black: G7");
  o.warning = o.detail;
  EXPECT_EQ(Written(true, {o}),
            "\r\x1b[Kgame 2: W+24.5, counted alive, listed as dead by Black: G7\n"
            "2/5 games  1 One: 0  2 Two: 1  draws: 0\n");
}

}  // namespace
}  // namespace botwire::match
