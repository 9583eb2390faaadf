// The demo engine's final_status_list against GNU Go's on finished 9x9
// positions, and its clean-up genmove taking off what GNU Go calls dead.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/demo/gtp_engine.h"
#include "engines/demo/vertex.h"
#include "testsupport/gtp_program.h"

namespace engines::demo {
namespace {

struct Position {
  const char* name;
  std::vector<std::string> rows;  // from the top: "X" Black, "O" White
};

const Position kPositions[] = {
    // A wall down the middle; a stone of each colour left in the other's
    // open area.
    {"lone stones in open areas",
     {"...XO....",
      "...XO....",
      "...XO.X..",
      ".O.XO....",
      "...XO....",
      "...XO....",
      "...XO....",
      "...XO....",
      "...XO...."}},
    // A white stone in Black's corner, a black pair and a black stone in
    // White's area. Without White's G5 the pair has room to live in so
    // many playouts that the judgement turns on the seed (9 seeds in 40
    // kept it alive): a limit of the judge, not a clear position.
    {"strings inside borders",
     {"..X.XO...",
      ".OXXXO...",
      "XX.XOO.X.",
      ".XXXO....",
      "XX.XO.O..",
      ".XXOO....",
      "XXOO.....",
      "OOO...XX.",
      "........."}},
    // White's corner group has one eye, of two points with a black stone
    // in it: Black throws in at A8 and takes the whole group.
    {"a group with one eye",
     {"X.OX.XO..",
      ".OOXXXO..",
      "OOXX.XO..",
      "XXX.XXO..",
      ".X.XOOO..",
      "XXXOO....",
      "OOOO.....",
      ".........",
      "........."}},
    // Seki in the top left: neither side can fill C9.
    {"seki",
     {".X.O.OX..",
      "XXOOOOX..",
      "OOOXXXX..",
      "XXXX.....",
      "XXXXXXXXX",
      "OOOOOOOOO",
      ".........",
      ".........",
      "........."}},
};

constexpr char kColumns[] = "ABCDEFGHJ";

// The play commands that set up `p`, in reading order.
std::vector<std::string> SetUp(const Position& p) {
  const int size = static_cast<int>(p.rows.size());
  std::vector<std::string> commands = {"boardsize " + std::to_string(size), "clear_board"};
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      const char c = p.rows[row][col];
      if (c != 'X' && c != 'O') continue;
      commands.push_back(std::string("play ") + (c == 'X' ? "b " : "w ") + kColumns[col] +
                         std::to_string(size - row));
    }
  }
  return commands;
}

// The text of a "=" answer, or "?" and the answer when it is not one.
std::string Text(const std::string& answer) {
  if (answer.size() < 4 || answer.rfind("= ", 0) != 0) return "?" + answer;
  return answer.substr(2, answer.size() - 4);
}


EngineSettings Quick() {
  EngineSettings settings;
  settings.playouts = 300;
  settings.seed = 5;
  settings.resign_below = 0;  // the clean-up goes on whoever is ahead
  return settings;
}

// A demo engine with `p` set up.
GtpEngine DemoWith(const Position& p) {
  GtpEngine demo(Quick());
  for (const std::string& command : SetUp(p)) {
    EXPECT_EQ(demo.Handle(command).answer, "= \n\n") << p.name << ": " << command;
  }
  return demo;
}

const char* const kStatuses[] = {"dead", "alive", "seki"};

// GNU Go's final_status_list answers, per position and status, asked once
// for all the tests (GNU Go takes about a second for each position).
class FinalStatusGnuGoTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string path = testsupport::FindProgram("gnugo");
    if (path.empty()) {
      failure_ = "GNU Go (gnugo) not found; scripts/setup.sh installs it";
      return;
    }
    auto gnugo = testsupport::GtpProgram::Start(path, {"--mode", "gtp", "--quiet"}, &failure_);
    if (gnugo == nullptr) return;
    for (const Position& p : kPositions) {
      std::vector<std::string> commands = engines::demo::SetUp(p);
      for (const char* status : kStatuses) {
        commands.push_back(std::string("final_status_list ") + status);
      }
      std::vector<testsupport::GtpAnswer> answers;
      if (!gnugo->Send(commands, &answers, &failure_)) return;
      for (size_t i = 0; i < commands.size(); ++i) {
        if (!answers[i].ok) {
          failure_ = std::string(p.name) + ": GNU Go refused " + commands[i] + ": " +
                     answers[i].text;
          return;
        }
      }
      std::vector<std::string> texts;
      for (size_t i = commands.size() - std::size(kStatuses); i < commands.size(); ++i) {
        texts.push_back(answers[i].text);
      }
      gnugo_.push_back(texts);
    }
  }

  void SetUp() override { ASSERT_EQ(failure_, ""); }

  // GNU Go's answer for kStatuses[status] on kPositions[position].
  static const std::string& GnuGo(size_t position, size_t status) {
    return gnugo_[position][status];
  }

  static inline std::string failure_;
  static inline std::vector<std::vector<std::string>> gnugo_;
};

TEST_F(FinalStatusGnuGoTest, EveryStatusAsGnuGoSeesIt) {
  for (size_t i = 0; i < std::size(kPositions); ++i) {
    const Position& p = kPositions[i];
    GtpEngine demo = DemoWith(p);
    for (size_t status = 0; status < std::size(kStatuses); ++status) {
      const std::string command = std::string("final_status_list ") + kStatuses[status];
      EXPECT_EQ(testsupport::SortedVertices(Text(demo.Handle(command).answer)),
                testsupport::SortedVertices(GnuGo(i, status)))
          << p.name << ": " << command;
    }
  }
}

TEST_F(FinalStatusGnuGoTest, CleanupTakesOffWhatGnuGoCallsDead) {
  for (size_t i = 0; i < std::size(kPositions); ++i) {
    const Position& p = kPositions[i];
    const int size = static_cast<int>(p.rows.size());
    // GNU Go's dead stones, by the colour that owns them.
    std::vector<std::string> dead[2];
    std::istringstream in(GnuGo(i, 0));
    for (std::string v; in >> v;) {
      const int col = static_cast<int>(std::string(kColumns).find(v[0]));
      const int row = size - std::stoi(v.substr(1));
      dead[p.rows[row][col] == 'X' ? 0 : 1].push_back(v);
    }
    for (int side = 0; side < 2; ++side) {
      const std::vector<std::string>& theirs = dead[1 - side];
      if (theirs.empty()) continue;
      const char* mover = side == 0 ? "b" : "w";
      const char* other = side == 0 ? "w" : "b";
      GtpEngine demo = DemoWith(p);
      demo.Handle(std::string("play ") + other + " pass");
      const Board& board = demo.board();
      auto left = [&] {
        std::string on_board;
        for (const std::string& v : theirs) {
          int point = kPass;
          ParseVertex(v, board, &point);
          if (board.At(point) != kEmpty) on_board += v + " ";
        }
        return on_board;
      };
      std::string moves;
      for (int n = 0; n < size * size && !left().empty(); ++n) {
        const std::string move =
            Text(demo.Handle(std::string("kgs-genmove_cleanup ") + mover).answer);
        moves += move + " ";
        ASSERT_NE(move, "PASS") << p.name << ": " << mover << " passed with " << left()
                                << "still on the board, after " << moves;
        ASSERT_NE(move.substr(0, 1), "?") << p.name << ": " << move;
        demo.Handle(std::string("play ") + other + " pass");
      }
      EXPECT_EQ(left(), "") << p.name << ": " << mover << " played " << moves;
    }
  }
}

}  // namespace
}  // namespace engines::demo
