#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/demo/gtp_engine.h"
#include "engines/demo/rng.h"

namespace engines::demo {
namespace {

// Few playouts keep each genmove short, and the fixed seed makes a failing run repeat.
// resign_below stays at its default of 0.1, which the resignation tests need.
EngineSettings Quick() {
  EngineSettings settings;
  settings.playouts = 200;
  settings.seed = 11;
  return settings;
}

// Feeds every line but the last, then returns the answer to the last.
std::string AnswerAfter(GtpEngine& engine, const std::vector<std::string>& lines) {
  // The list must hold at least one line, because back() needs it. Answers to the setup lines are
  // dropped, so a mistake in them shows only through the last answer.
  for (size_t i = 0; i + 1 < lines.size(); ++i) engine.Handle(lines[i]);
  return engine.Handle(lines.back()).answer;
}

// `lines`, then `last`.
std::vector<std::string> Then(std::vector<std::string> lines, const std::string& last) {
  lines.push_back(last);
  return lines;
}

// A 7x7 game at its end: walls on C and D, a white stone in Black's area
// and a black pair in White's.
const std::vector<std::string> kFinished7 = {
    "boardsize 7", "play b C7", "play b C6", "play b C5", "play b C4", "play b C3",
    "play b C2",   "play b C1", "play w D7", "play w D6", "play w D5", "play w D4",
    "play w D3",   "play w D2", "play w D1", "play w A4", "play b F6", "play b F5"};

TEST(GtpEngine, Answers) {
  struct Case {
    std::vector<std::string> lines;
    std::string answer;
  } cases[] = {
      {{"protocol_version"}, "= 2\n\n"},
      {{"version"}, "= 1.0\n\n"},
      {{"7 name"}, "=7 botwire demo\n\n"},
      {{"\t 12\tname  # a comment\r"}, "=12 botwire demo\n\n"},
      {{"na\x01me"}, "= botwire demo\n\n"},  // control characters are dropped
      {{"known_command genmove"}, "= true\n\n"},
      {{"known_command fly"}, "= false\n\n"},
      {{"known_command"}, "? syntax error\n\n"},
      {{"fly"}, "? unknown command\n\n"},
      {{"3 fly high"}, "?3 unknown command\n\n"},
      {{"42"}, "?42 unknown command\n\n"},
      {{"NAME"}, "? unknown command\n\n"},
      {{"boardsize 2"}, "= \n\n"},
      {{"boardsize 25"}, "= \n\n"},
      {{"boardsize 1"}, "? unacceptable size\n\n"},
      {{"boardsize 26"}, "? unacceptable size\n\n"},
      {{"boardsize -99999999999999999999"}, "? syntax error\n\n"},
      {{"boardsize nine"}, "? syntax error\n\n"},
      {{"boardsize"}, "? syntax error\n\n"},
      {{"komi 6.5"}, "= \n\n"},
      {{"komi -3"}, "= \n\n"},
      {{"komi nan"}, "? syntax error\n\n"},
      {{"komi 7,5"}, "? syntax error\n\n"},
      {{"play b D4"}, "= \n\n"},
      {{"play WHITE t19"}, "= \n\n"},
      {{"play b pass"}, "= \n\n"},
      {{"play b I5"}, "? syntax error\n\n"},  // no column I
      {{"play b D0"}, "? syntax error\n\n"},
      {{"play b D04"}, "? syntax error\n\n"},
      {{"play red D4"}, "? syntax error\n\n"},
      {{"play b"}, "? syntax error\n\n"},
      {{"play b D4 D5"}, "? syntax error\n\n"},
      {{"play b T20"}, "? illegal move\n\n"},  // off a 19 board
      {{"boardsize 9", "play b K1"}, "? illegal move\n\n"},
      {{"play b D4", "play w D4"}, "? illegal move\n\n"},
      {{"play b D4", "clear_board", "play w D4"}, "= \n\n"},
      {{"boardsize 9", "play b J9", "boardsize 9", "play w J9"}, "= \n\n"},
      {{"genmove purple"}, "? syntax error\n\n"},
      {{"final_score"}, "= W+7.5\n\n"},
      {{"komi 0", "final_score"}, "= 0\n\n"},
      {{"boardsize 2", "komi 0.5", "play b A1", "final_score"}, "= B+3.5\n\n"},
      {{"quit"}, "= \n\n"},
      // Handicaps: on an empty board only; the stones count in the score.
      {{"fixed_handicap 9"}, "= D4 Q16 D16 Q4 D10 Q10 K4 K16 K10\n\n"},
      {{"boardsize 9", "fixed_handicap 3"}, "= C3 G7 C7\n\n"},
      {{"boardsize 8", "fixed_handicap 5"}, "? invalid number of stones\n\n"},
      {{"fixed_handicap 1"}, "? invalid number of stones\n\n"},
      {{"play b D4", "fixed_handicap 2"}, "? board not empty\n\n"},
      {{"boardsize 9", "komi 0", "fixed_handicap 2", "final_score"}, "= B+81\n\n"},
      {{"boardsize 9", "place_free_handicap 4"}, "= C3 G7 C7 G3\n\n"},
      {{"boardsize 9", "place_free_handicap 20"}, "= C3 G7 C7 G3 C5 G5 E3 E7 E5\n\n"},
      {{"boardsize 5", "place_free_handicap 2"}, "? invalid number of stones\n\n"},
      {{"place_free_handicap x"}, "? syntax error\n\n"},
      {{"set_free_handicap D4 Q16 K10"}, "= \n\n"},
      {{"set_free_handicap D4 Q16", "play b Q16"}, "? illegal move\n\n"},
      {{"set_free_handicap D4"}, "? bad vertex list\n\n"},
      {{"set_free_handicap D4 D4"}, "? bad vertex list\n\n"},
      {{"set_free_handicap D4 pass"}, "? bad vertex list\n\n"},
      {{"set_free_handicap D4 Z99"}, "? bad vertex list\n\n"},
      {{"play w C3", "set_free_handicap D4 Q16"}, "? board not empty\n\n"},
      // Final statuses: one line per string, its stones from the top left.
      {Then(kFinished7, "final_status_list dead"), "= F6 F5\nA4\n\n"},
      {Then(kFinished7, "final_status_list alive"),
       "= C7 C6 C5 C4 C3 C2 C1\nD7 D6 D5 D4 D3 D2 D1\n\n"},
      {Then(kFinished7, "final_status_list seki"), "= \n\n"},
      {{"final_status_list dead"}, "= \n\n"},
      {{"final_status_list"}, "? syntax error\n\n"},
      {{"final_status_list dead alive"}, "? syntax error\n\n"},
      {{"final_status_list living"}, "? invalid status\n\n"},
      {{"kgs-genmove_cleanup purple"}, "? syntax error\n\n"},
  };
  for (const Case& c : cases) {
    GtpEngine engine(Quick());
    EXPECT_EQ(AnswerAfter(engine, c.lines), c.answer) << c.lines.back();
  }
}

TEST(GtpEngine, BlankAndCommentLinesGetNoAnswer) {
  GtpEngine engine(Quick());
  for (const char* line : {"", "   ", "\t", "# only a comment", "\r"}) {
    GtpEngine::Reply reply = engine.Handle(line);
    EXPECT_EQ(reply.answer, "") << line;
    EXPECT_FALSE(reply.quit);
  }
  // The same engine does set quit for a real quit line, so the checks above do not pass on a flag
  // that never changes.
  EXPECT_TRUE(engine.Handle("quit").quit);
}

TEST(GtpEngine, ListsEveryCommandItKnows) {
  GtpEngine engine(Quick());
  std::string answer = engine.Handle("list_commands").answer;
  ASSERT_EQ(answer.substr(0, 2), "= ");
  ASSERT_EQ(answer.substr(answer.size() - 2), "\n\n");
  std::string body = answer.substr(2, answer.size() - 4);
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t lf; (lf = body.find('\n', start)) != std::string::npos; start = lf + 1) {
    names.push_back(body.substr(start, lf - start));
  }
  names.push_back(body.substr(start));
  for (const char* required : {"protocol_version", "name", "version", "known_command",
                               "list_commands", "boardsize", "clear_board", "komi", "play",
                               "genmove", "showboard", "final_status_list",
                               "kgs-genmove_cleanup", "quit"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), required), names.end()) << required;
  }
  for (const std::string& name : names) {
    EXPECT_EQ(engine.Handle("known_command " + name).answer, "= true\n\n");
  }
}

// Black's C4 takes the white stone at B4, whose other neighbours A4, B5 and B3 are black. C4
// itself then has B4 as its only liberty, so White retaking there at once would repeat the
// position. After A1 and A2 are exchanged elsewhere, the same move is legal again.
TEST(GtpEngine, KoRetakeIsAnIllegalMove) {
  GtpEngine engine(Quick());
  for (const char* line : {"boardsize 5", "play b B5", "play w C5", "play b A4", "play w B4",
                           "play b B3", "play w C3", "play w D4", "play b C4"}) {
    ASSERT_EQ(engine.Handle(line).answer, "= \n\n") << line;
  }
  EXPECT_EQ(engine.Handle("play w B4").answer, "? illegal move\n\n");
  EXPECT_EQ(engine.Handle("play w A1").answer, "= \n\n");
  EXPECT_EQ(engine.Handle("play b A2").answer, "= \n\n");
  EXPECT_EQ(engine.Handle("play w B4").answer, "= \n\n");
}

// An empty line ends a GTP answer, so one inside the drawing would cut the board off for the
// reader. The first line feed comes straight after "= ", which puts the column letters on a line
// of their own.
TEST(GtpEngine, ShowboardHasNoEmptyLine) {
  GtpEngine engine(Quick());
  engine.Handle("boardsize 3");
  engine.Handle("play b A1");
  engine.Handle("play w C3");
  EXPECT_EQ(engine.Handle("showboard").answer,
            "= \n"
            "   A B C\n"
            " 3 . . O 3\n"
            " 2 . . . 2\n"
            " 1 X . . 1\n"
            "   A B C\n\n");
}

// Every genmove answers "=", whatever the position, and writes at least
// one candidate line before it.
TEST(GtpEngine, GenmoveAlwaysAnswers) {
  struct Case {
    const char* name;
    std::vector<std::string> setup;
    std::string color;
    std::string answer;  // empty: any move
  } cases[] = {
      {"empty board", {"boardsize 9"}, "b", ""},
      {"after two passes", {"boardsize 9", "play b pass", "play w pass"}, "b", ""},
      // Black owns all of a 3x3 board but its two eyes: neither side has a
      // move worth playing; White has none at all.
      {"no move for Black",
       {"boardsize 3", "play b A3", "play b B3", "play b C3", "play b A2", "play b C2",
        "play b A1", "play b B1"},
       "b", "= pass\n\n"},
      {"no move for White",
       {"boardsize 3", "play b A3", "play b B3", "play b C3", "play b A2", "play b C2",
        "play b A1", "play b B1"},
       "w", "= resign\n\n"},
      {"smallest board", {"boardsize 2"}, "w", ""},
  };
  for (const Case& c : cases) {
    GtpEngine engine(Quick());
    for (const std::string& line : c.setup) engine.Handle(line);
    GtpEngine::Reply reply = engine.Handle("genmove " + c.color);
    // Where the search is free to choose, only the success mark is checked, so a change in the
    // search does not break these cases.
    if (c.answer.empty()) {
      EXPECT_EQ(reply.answer.substr(0, 2), "= ") << c.name;
    } else {
      EXPECT_EQ(reply.answer, c.answer) << c.name;
    }
    EXPECT_NE(reply.analysis.find(" -> "), std::string::npos) << c.name;
    EXPECT_EQ(reply.analysis.back(), '\n') << c.name;
  }
}

// White has only Black's eyes B2 and C1 left, both suicide, so it can only pass and lose.
// Resigning must not count as a move or a pass: asking twice gives the same answer, the drawing is
// unchanged, and Black can still be asked for a move.
TEST(GtpEngine, ResignLeavesTheBoardAndKeepsAnswering) {
  GtpEngine engine(Quick());
  for (const char* line : {"boardsize 3", "play b A3", "play b B3", "play b C3", "play b A2",
                           "play b C2", "play b A1", "play b B1"}) {
    engine.Handle(line);
  }
  std::string before = engine.Handle("showboard").answer;
  EXPECT_EQ(engine.Handle("genmove w").answer, "= resign\n\n");
  EXPECT_EQ(engine.Handle("genmove w").answer, "= resign\n\n");
  EXPECT_EQ(engine.Handle("showboard").answer, before);
  EXPECT_EQ(engine.Handle("genmove b").answer, "= pass\n\n");
}

// The position is the one White resigns above; with a limit of 0 the same lost search must come
// out as a pass instead.
TEST(GtpEngine, NeverResignsWhenToldNot) {
  EngineSettings settings = Quick();
  settings.resign_below = 0;
  GtpEngine engine(settings);
  for (const char* line : {"boardsize 3", "play b A3", "play b B3", "play b C3", "play b A2",
                           "play b C2", "play b A1", "play b B1"}) {
    engine.Handle(line);
  }
  EXPECT_EQ(engine.Handle("genmove w").answer, "= pass\n\n");
}

TEST(GtpEngine, GenmovePlaysItsMove) {
  GtpEngine engine(Quick());
  engine.Handle("boardsize 5");
  std::string answer = engine.Handle("genmove b").answer;
  ASSERT_EQ(answer.substr(0, 2), "= ");
  std::string move = answer.substr(2, answer.size() - 4);
  // A pass would leave the board empty and make the next check fail for the wrong reason. A real
  // move occupies its point, so White must be refused there.
  ASSERT_NE(move, "pass");
  EXPECT_EQ(engine.Handle("play w " + move).answer, "? illegal move\n\n");
}

// Comparing the analysis as well as the answer catches searches that differ in their figures yet
// happen to pick the same move.
TEST(GtpEngine, SameSeedSameGame) {
  GtpEngine a(Quick());
  GtpEngine b(Quick());
  for (const char* line : {"boardsize 7", "genmove b", "genmove w", "genmove b"}) {
    GtpEngine::Reply ra = a.Handle(line);
    GtpEngine::Reply rb = b.Handle(line);
    EXPECT_EQ(ra.answer, rb.answer) << line;
    EXPECT_EQ(ra.analysis, rb.analysis) << line;
  }
}

// The stones of the engine's board, one character per point.
std::string Stones(const GtpEngine& engine) {
  const Board& board = engine.board();
  std::string stones;
  for (int row = 0; row < board.size(); ++row) {
    for (int col = 0; col < board.size(); ++col) {
      stones += ".XO"[board.At(board.PointAt(col, row))];
    }
  }
  return stones;
}

// "boardsize" and a "play" per stone of `rows` (the top row first; X
// Black, O White). Every string in the picture must have a liberty.
std::vector<std::string> Position(const std::vector<std::string>& rows) {
  const int size = static_cast<int>(rows.size());
  std::vector<std::string> lines = {"boardsize " + std::to_string(size)};
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      const char stone = rows[row][col];
      if (stone == '.') continue;
      std::string vertex(1, static_cast<char>('A' + col + (col >= 8 ? 1 : 0)));
      lines.push_back(std::string("play ") + (stone == 'X' ? "b " : "w ") + vertex +
                      std::to_string(size - row));
    }
  }
  return lines;
}

// The engine's own moves never give a position the game has held, whether
// the search or the clean-up chooses them; the game starts afresh at
// clear_board.
TEST(GtpEngine, GeneratedMovesNeverRepeatAPosition) {
  // Both sides live; Black takes the ko at C5, and after two passes the
  // simple ko ban is lifted. White's only move that is not into an eye is
  // the retake at B5, which gives back the position before the capture;
  // with this komi a pass loses.
  const std::vector<std::string> before = Position({
      "XO.O.",
      "XXOOO",
      ".XO.O",
      "XXOOO",
      ".XO.O",
  });
  const std::vector<std::string> taken = Position({
      "X.XO.",
      "XXOOO",
      ".XO.O",
      "XXOOO",
      ".XO.O",
  });
  const std::vector<std::string> passes = {"komi -5", "play w pass", "play b pass"};
  std::vector<std::string> ko = Then(before, "play b C5");
  ko.insert(ko.end(), passes.begin(), passes.end());
  // The same position after the capture, in a new game.
  std::vector<std::string> fresh = Then(before, "clear_board");
  fresh.insert(fresh.end(), taken.begin() + 1, taken.end());
  fresh.insert(fresh.end(), passes.begin(), passes.end());
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string answer;  // empty: any move that repeats nothing
  } cases[] = {
      {"ko after passes", Then(ko, "genmove w"), ""},
      {"ko after passes, clean-up", Then(ko, "kgs-genmove_cleanup w"), ""},
      {"the earlier game forgotten", Then(fresh, "genmove w"), "= B5\n\n"},
  };
  for (const Case& c : cases) {
    EngineSettings settings = Quick();
    settings.resign_below = 0;
    GtpEngine engine(settings);
    std::vector<std::string> seen;
    for (size_t i = 0; i + 1 < c.lines.size(); ++i) {
      ASSERT_EQ(engine.Handle(c.lines[i]).answer, "= \n\n") << c.name << ": " << c.lines[i];
      if (c.lines[i] == "clear_board") seen.clear();
      seen.push_back(Stones(engine));
    }
    std::string answer = engine.Handle(c.lines.back()).answer;
    if (!c.answer.empty()) {
      EXPECT_EQ(answer, c.answer) << c.name;
    } else if (answer != "= pass\n\n") {
      ASSERT_EQ(answer.substr(0, 2), "= ") << c.name;
      EXPECT_TRUE(std::find(seen.begin(), seen.end(), Stones(engine)) == seen.end())
          << c.name << ": " << answer;
    }
  }
}

TEST(GtpEngine, ClockCommands) {
  struct Case {
    const char* line;
    const char* answer;
  };
  const Case cases[] = {
      {"time_settings 600 0 0", "= \n\n"},
      {"time_settings 0 30 1", "= \n\n"},
      {"time_settings 0 30 0", "= \n\n"},  // no limit
      {"time_settings 600 30", "? syntax error\n\n"},
      {"time_settings -1 0 0", "? syntax error\n\n"},
      {"time_settings 1.5 0 0", "? syntax error\n\n"},
      {"kgs-time_settings none", "= \n\n"},
      {"kgs-time_settings absolute 600", "= \n\n"},
      {"kgs-time_settings byoyomi 600 30 5", "= \n\n"},
      {"kgs-time_settings canadian 600 300 25", "= \n\n"},
      {"kgs-time_settings canadian 600 0 25", "? syntax error\n\n"},
      {"kgs-time_settings byoyomi 600 30", "? syntax error\n\n"},
      {"kgs-time_settings fischer 600 10", "? syntax error\n\n"},
      {"kgs-time_settings none 5", "? syntax error\n\n"},
      {"time_left b 30 0", "= \n\n"},
      {"time_left white 30 5", "= \n\n"},
      {"time_left x 30 0", "? syntax error\n\n"},
      {"time_left w 30", "? syntax error\n\n"},
      {"time_left w -3 0", "? syntax error\n\n"},
  };
  GtpEngine engine(Quick());
  for (const Case& c : cases) EXPECT_EQ(engine.Handle(c.line).answer, c.answer) << c.line;
}

// The iterations a genmove ran: the visits of its candidates, added up.
int Visits(const std::string& analysis) {
  int visits = 0;
  for (size_t at = analysis.find("->"); at != std::string::npos;
       at = analysis.find("->", at + 2)) {
    visits += std::atoi(analysis.c_str() + at + 2);
  }
  return visits;
}

TEST(GtpEngine, SearchesWithinItsClock) {
  // Without a clock, with one that leaves time enough, and with one GTP
  // reads as no limit, a genmove runs all its playouts: the same search.
  std::string full;
  for (const std::vector<std::string>& clock : std::vector<std::vector<std::string>>{
           {},
           {"time_settings 600 0 0", "time_left b 600 0"},
           {"kgs-time_settings byoyomi 0 30 5", "time_left b 30 5"},
           {"time_settings 0 30 0", "time_left b 0 0"}}) {
    GtpEngine engine(Quick());
    std::vector<std::string> lines = {"boardsize 9"};
    lines.insert(lines.end(), clock.begin(), clock.end());
    AnswerAfter(engine, lines);
    const GtpEngine::Reply reply = engine.Handle("genmove b");
    if (full.empty()) full = reply.analysis;
    EXPECT_EQ(reply.analysis, full) << (clock.empty() ? "no clock" : clock[0]);
  }
  EXPECT_GE(Visits(full), 150);

  // An empty clock: one playout, and the answer at once.
  for (const std::vector<std::string>& clock : std::vector<std::vector<std::string>>{
           {"time_settings 10 0 0", "time_left b 0 0"},
           {"kgs-time_settings canadian 0 10 5", "time_left b 0 5"}}) {
    GtpEngine engine(Quick());
    std::vector<std::string> lines = {"boardsize 9"};
    lines.insert(lines.end(), clock.begin(), clock.end());
    AnswerAfter(engine, lines);
    const GtpEngine::Reply reply = engine.Handle("genmove b");
    EXPECT_EQ(reply.answer.substr(0, 2), "= ") << clock[0];
    EXPECT_LE(Visits(reply.analysis), 1) << clock[0];
    // The other colour's clock is its own.
    EXPECT_GE(Visits(engine.Handle("genmove w").analysis), 150) << clock[0];
  }

  // Short of time: the search stops at its budget, half of a 1 s period
  // here, long before its million playouts (no upper bound on the time: a
  // loaded machine may take longer to stop, never less).
  EngineSettings many = Quick();
  many.playouts = 1000000;
  GtpEngine engine(many);
  AnswerAfter(engine, {"boardsize 9", "kgs-time_settings byoyomi 0 1 3", "time_left b 1 3"});
  const auto start = std::chrono::steady_clock::now();
  const GtpEngine::Reply reply = engine.Handle("genmove b");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reply.answer.substr(0, 2), "= ");
  EXPECT_GE(took, std::chrono::milliseconds(500));
  EXPECT_LT(Visits(reply.analysis), many.playouts);
}

// Random command lines, well-formed or not, on every board size: every
// line gets exactly one answer of the right form, and nothing breaks.
TEST(GtpEngine, RandomInputAlwaysGetsAWellFormedAnswer) {
  const std::vector<std::string> words = {
      "play", "genmove", "boardsize", "komi", "clear_board", "showboard", "b", "w", "white",
      "pass", "A1", "B2", "C3", "T19", "Z25", "I1", "a0", "-5", "2", "3", "25", "7.5", "nan",
      "1e308", "#", "\t", "\x01", "\xff", "list_commands", "known_command", "name", "99",
      "final_score", "\r"};
  EngineSettings settings = Quick();
  settings.playouts = 10;
  GtpEngine engine(settings);
  Rng rng(99);
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    int n = static_cast<int>(rng.Below(5));
    for (int w = 0; w < n; ++w) {
      line += words[rng.Below(static_cast<uint32_t>(words.size()))];
      line += rng.Below(4) == 0 ? "\t" : " ";
    }
    // About a third of the lines get a play command and colour in front; purely random words would
    // seldom form a legal move.
    if (rng.Below(3) == 0) line = "play " + std::string(rng.Below(2) ? "b " : "w ") + line;
    GtpEngine::Reply reply = engine.Handle(line);
    if (reply.answer.empty()) continue;  // a blank or comment line
    ASSERT_TRUE(reply.answer[0] == '=' || reply.answer[0] == '?') << line;
    ASSERT_GE(reply.answer.size(), 3u) << line;
    // The first empty line must be the one that ends the answer; an earlier one would split it in
    // two.
    ASSERT_EQ(reply.answer.find("\n\n"), reply.answer.size() - 2) << line;
  }
}

}  // namespace
}  // namespace engines::demo
