#include "botwire/match/game/time_control.h"

#include <gtest/gtest.h>

namespace botwire::match::game {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TimeControl Tc(const char* text) {
  TimeControl tc;
  std::string error;
  EXPECT_TRUE(ParseTimeControl(text, &tc, &error)) << error;
  return tc;
}

TEST(TimeControlTest, ParseAndWhatEnginesHear) {
  struct Case {
    const char* control;  // as -time takes it
    const char* text;     // as TimeControlText writes it
    const char* gtp;
    const char* kgs;
    const char* ot;
  };
  const Case cases[] = {
      {"10m", "600s", "time_settings 600 0 0", "kgs-time_settings absolute 600", ""},
      {"10m+5x30s", "600s+5x30s", "time_settings 600 30 1", "kgs-time_settings byoyomi 600 30 5",
       "5x30 byo-yomi"},
      {"10m+25/5m", "600s+25/300s", "time_settings 600 300 25",
       "kgs-time_settings canadian 600 300 25", "25/300 Canadian"},
      {"0+1x2s", "0s+1x2s", "time_settings 0 2 1", "kgs-time_settings byoyomi 0 2 1",
       "1x2 byo-yomi"},
      {"1h1m1s", "3661s", "time_settings 3661 0 0", "kgs-time_settings absolute 3661", ""},
      // GTP has no increment: the engine hears an absolute clock.
      {"5m+10s", "300s+10s", "time_settings 300 0 0", "kgs-time_settings absolute 300",
       "10s fischer"},
      {"1m+1m30s", "60s+90s", "time_settings 60 0 0", "kgs-time_settings absolute 60",
       "90s fischer"},
  };
  for (const Case& c : cases) {
    TimeControl tc;
    std::string error;
    ASSERT_TRUE(ParseTimeControl(c.control, &tc, &error)) << c.control << ": " << error;
    EXPECT_EQ(TimeControlText(tc), c.text);
    EXPECT_EQ(TimeSettingsCommand(tc), c.gtp);
    EXPECT_EQ(KgsTimeSettingsCommand(tc), c.kgs);
    EXPECT_EQ(RecordOvertime(tc), c.ot);
    TimeControl again;
    ASSERT_TRUE(ParseTimeControl(TimeControlText(tc), &again, &error));
    EXPECT_EQ(again, tc);
  }
}

TEST(TimeControlTest, HowAnEngineHearsItsClock) {
  EXPECT_EQ(TimeFormOf("name\ngenmove\ntime_settings\ntime_left"), TimeForm::kGtp);
  EXPECT_EQ(TimeFormOf("time_settings\n kgs-time_settings "), TimeForm::kKgs);
  EXPECT_EQ(TimeFormOf("name\ngenmove\ntime_left\nkgs-time_settings_x"), TimeForm::kUntold);
  TimeControl tc = Tc("10m+5x30s");
  EXPECT_EQ(TimeSetupCommand(tc, TimeForm::kGtp), "time_settings 600 30 1");
  EXPECT_EQ(TimeSetupCommand(tc, TimeForm::kKgs), "kgs-time_settings byoyomi 600 30 5");
  EXPECT_EQ(TimeSetupCommand(tc, TimeForm::kUntold), "");
  EXPECT_EQ(TimeSetupCommand(TimeControl{}, TimeForm::kKgs), "");
}

TEST(TimeControlTest, Refusals) {
  const std::string shape =
      "want main time, then +INCREMENT, +PERIODSxTIME or +STONES/TIME, such as 10m, 5m+10s, "
      "10m+5x30s or 10m+25/5m";
  struct Case {
    const char* text;
    std::string error;
  };
  const Case cases[] = {
      {"", shape},
      {"10", shape},
      {"10m+", shape},
      {"10m+5x", shape},
      {"10m+5x30s/3", shape},
      {"1.5s", "times are whole seconds: \"1.5s\""},
      {"500ms", "times are whole seconds: \"500ms\""},
      {"0", "absolute time needs a main time above 0"},
      {"0+0x5s", "periods must be 1 to 1000"},
      {"0+1001/5s", "stones must be 1 to 1000"},
      {"10m+5x0", "the overtime needs a time above 0"},
      {"999999999h", "times are at most 30 days"},
      {"-5m", shape},
      {"5m+0", "the increment needs a time above 0"},
      {"0+10s", "a Fischer clock needs a main time above 0"},
      {"5m+10", shape},
      {"5m+1.5s", "times are whole seconds: \"1.5s\""},
  };
  for (const Case& c : cases) {
    TimeControl tc;
    std::string error;
    EXPECT_FALSE(ParseTimeControl(c.text, &tc, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// Each step: a move's time, whether the clock survives it, and the
// time_left the engine hears before its next move.
struct Step {
  milliseconds used;
  bool survives;
  const char* next;  // time_left B ...
};

void Play(const char* control, milliseconds margin, bool kgs, std::initializer_list<Step> steps) {
  GameClock clock(Tc(control));
  int n = 0;
  for (const Step& s : steps) {
    ++n;
    EXPECT_EQ(clock.Charge(s.used, margin), s.survives) << control << " move " << n;
    if (s.survives) {
      EXPECT_EQ(clock.TimeLeftCommand("B", kgs), s.next) << control << " move " << n;
    }
  }
}

TEST(TimeControlTest, Clocks) {
  // Absolute time running out, with and without a margin.
  Play("10s", milliseconds(0), false,
       {{milliseconds(4500), true, "time_left B 5 0"},
        {milliseconds(5500), true, "time_left B 0 0"},
        {milliseconds(1), false, ""}});
  // The margin holds for the whole game, not for each move.
  Play("10s", milliseconds(300), false,
       {{milliseconds(10200), true, "time_left B 0 0"}, {milliseconds(100), true, "time_left B 0 0"},
        {milliseconds(1), false, ""}});
  // Byo-yomi: a move within a period keeps it; the periods outlasted are lost.
  Play("5s+3x2s", milliseconds(0), true,
       {{milliseconds(4000), true, "time_left B 1 0"},
        {milliseconds(2500), true, "time_left B 2 3"},   // 1 s of main, 1.5 s of a period
        {milliseconds(2000), true, "time_left B 2 3"},   // exactly a period
        {milliseconds(4500), true, "time_left B 2 1"},   // two periods lost
        {milliseconds(1999), true, "time_left B 2 1"},
        {milliseconds(2001), false, ""}});
  // The GTP 2 form tells the engine of one period at a time.
  Play("0+3x2s", milliseconds(0), false, {{milliseconds(2500), true, "time_left B 2 1"}});
  // Fischer: the increment after each move in time, the engine told the
  // clock as it stands, increments included.
  Play("3s+2s", milliseconds(0), false,
       {{milliseconds(2500), true, "time_left B 2 0"},   // 0.5 s left, then 2.5 s
        {milliseconds(500), true, "time_left B 4 0"},    // 4 s: more than main time
        {milliseconds(4000), true, "time_left B 2 0"},   // exactly the clock
        {milliseconds(2001), false, ""}});
  // Within the margin the clock stands below zero; the increment pays the
  // deficit first, and the margin is for the whole game.
  Play("1s+1s", milliseconds(300), false,
       {{milliseconds(1200), true, "time_left B 0 0"},   // -0.2 s, then 0.8 s
        {milliseconds(1000), true, "time_left B 0 0"},   // -0.2 s again, then 0.8 s
        {milliseconds(1101), false, ""}});              // -0.301 s
  // Canadian: stones counted, the block renewed after its last stone.
  Play("2s+3/10s", milliseconds(0), false,
       {{milliseconds(3000), true, "time_left B 9 2"},  // 1 s into the first block
        {milliseconds(4000), true, "time_left B 5 1"},
        {milliseconds(5000), true, "time_left B 10 3"},  // block done with 0 s left
        {milliseconds(9000), true, "time_left B 1 2"},
        {milliseconds(1500), false, ""}});
}

TEST(TimeControlTest, LimitsAndRecords) {
  GameClock byo(Tc("5s+3x2s"));
  EXPECT_EQ(byo.MoveLimit(milliseconds(100)), milliseconds(11100));
  EXPECT_EQ(byo.RecordTimeLeft(), "5");
  EXPECT_EQ(byo.RecordOvertimeLeft(), "");
  ASSERT_TRUE(byo.Charge(milliseconds(7250), milliseconds(0)));
  EXPECT_EQ(byo.RecordTimeLeft(), "2");
  EXPECT_EQ(byo.RecordOvertimeLeft(), "2");
  EXPECT_EQ(byo.Describe(), "main 0s, periods 2 of 3");
  EXPECT_EQ(byo.MoveLimit(milliseconds(0)), seconds(4));

  GameClock canadian(Tc("1s+2/4s"));
  ASSERT_TRUE(canadian.Charge(milliseconds(1750), milliseconds(0)));
  EXPECT_EQ(canadian.RecordTimeLeft(), "3.25");
  EXPECT_EQ(canadian.RecordOvertimeLeft(), "1");
  EXPECT_EQ(canadian.MoveLimit(milliseconds(0)), milliseconds(3250));

  // Without main time the clock starts in overtime.
  GameClock canadian_only(Tc("0+25/300s"));
  EXPECT_EQ(canadian_only.TimeLeftCommand("B", false), "time_left B 300 25");
  EXPECT_EQ(canadian_only.MoveLimit(milliseconds(0)), seconds(300));
  GameClock byo_only(Tc("0+5x2s"));
  EXPECT_EQ(byo_only.TimeLeftCommand("W", true), "time_left W 2 5");
  EXPECT_EQ(byo_only.TimeLeftCommand("W", false), "time_left W 2 1");

  GameClock fischer(Tc("10s+5s"));
  EXPECT_EQ(fischer.MoveLimit(milliseconds(100)), milliseconds(10100));
  ASSERT_TRUE(fischer.Charge(milliseconds(3250), milliseconds(0)));
  EXPECT_EQ(fischer.RecordTimeLeft(), "11.75");  // the increment included
  EXPECT_EQ(fischer.RecordOvertimeLeft(), "");
  EXPECT_EQ(fischer.MoveLimit(milliseconds(0)), milliseconds(11750));
  EXPECT_EQ(fischer.Describe(), "main 11.75s");

  GameClock none(TimeControl{});
  EXPECT_TRUE(none.Charge(seconds(100000), milliseconds(0)));
  EXPECT_EQ(none.MoveLimit(milliseconds(5)), milliseconds(0));
  EXPECT_EQ(none.TimeLeftCommand("W", false), "");
  EXPECT_EQ(none.used(), seconds(100000));
}

}  // namespace
}  // namespace botwire::match::game
