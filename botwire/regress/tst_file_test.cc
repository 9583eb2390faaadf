/*
 * Checks how a test script's text becomes a list of commands and how a single command is
 * classified by its effect on the position. The first test parses one script that mixes setup
 * lines, numbered tests, expectations and unreadable lines, then compares the parsed commands and
 * the notes. The second test needs no parsing and hands raw command strings to the two classifying
 * functions.
 */
#include "botwire/regress/tst_file.h"

#include <gtest/gtest.h>

namespace botwire::regress {
namespace {

TEST(TstFileTest, CommandsTestsAndExpectations) {
  const TstFile file = ParseTst(
      "# a comment\r\n"
      "boardsize 9\n"
      "\n"
      "loadsgf games/x.sgf 12   # a trailing comment\n"
      "101 reg_genmove black\n"
      "#? [B2|C3]*\n"
      "102 reg_genmove white\n"
      "#? [!pass]\n"
      "103 estimate_score\n"
      "#? [W\\+.*]&\n"
      "104 name\n"
      "#? [x]\n"
      "#? [y]\n"
      "#? no brackets\n"
      "105 showboard\n");
  ASSERT_EQ(file.commands.size(), 7u);
  const TstCommand& setup = file.commands[1];
  EXPECT_EQ(setup.line, 4);
  EXPECT_EQ(setup.number, 0);
  EXPECT_EQ(setup.text, "loadsgf games/x.sgf 12");

  struct Want {
    int64_t number;
    std::string text, pattern;
    bool negated, expect_fail, ignored, present;
  };
  // The marks around the brackets become flags and leave the pattern: `[!pass]` gives "pass" with
  // negated set, `[...]*` sets expect_fail and `[...]&` sets ignored.
  const Want want[] = {
      {101, "reg_genmove black", "B2|C3", false, true, false, true},
      {102, "reg_genmove white", "pass", true, false, false, true},
      {103, "estimate_score", "W\\+.*", false, false, true, true},
      {104, "name", "x", false, false, false, true},
      {105, "showboard", "", false, false, false, false},
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    // Skips the two setup commands, boardsize and loadsgf, so want[0] is compared with
    // commands[2], test 101.
    const TstCommand& c = file.commands[i + 2];
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.number, want[i].number);
    EXPECT_EQ(c.text, want[i].text);
    EXPECT_EQ(c.expect.present, want[i].present);
    EXPECT_EQ(c.expect.pattern, want[i].pattern);
    EXPECT_EQ(c.expect.negated, want[i].negated);
    EXPECT_EQ(c.expect.expect_fail, want[i].expect_fail);
    EXPECT_EQ(c.expect.ignored, want[i].ignored);
  }
  EXPECT_EQ(file.commands[2].expect.text, "[B2|C3]*");
  // A second expectation and an unreadable one are notes, never guesses.
  ASSERT_EQ(file.notes.size(), 2u);
  EXPECT_EQ(file.notes[0], "line 13: expectation without a test");
  EXPECT_EQ(file.notes[1], "line 14: unreadable expectation #? no brackets");
}

TEST(TstFileTest, WhatACommandDoesToThePosition) {
  struct Case {
    const char* command;
    bool reset, changes;
  };
  // A reset also counts as a change, while `play` changes the position without resetting it. The
  // indented `genmove` shows that leading blanks are skipped.
  const Case cases[] = {
      {"loadsgf x.sgf", true, true},  {"clear_board", true, true},
      {"boardsize 19", true, true},   {"play b C3", false, true},
      {"komi 6.5", false, false},     {"reg_genmove b", false, false},
      {"  genmove w", false, true},   {"time_settings 0 1 1", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsResetCommand(c.command), c.reset) << c.command;
    EXPECT_EQ(ChangesPosition(c.command), c.changes) << c.command;
  }
}

}  // namespace
}  // namespace botwire::regress
