/*
 * Checks the parser and the usage listing without starting a process, by comparing returned
 * options and appended text with tables of cases. Parse puts a fixed program name in front of each
 * case's arguments, and kUsage holds the listing expected for that name. Accepted cases must leave
 * the error text empty; refused ones must give status 2 and the message line, if there is one,
 * followed by the whole listing.
 */
#include "botwire/example/flags.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"

namespace botwire::example {
namespace {

// Written out in full rather than built from Options, so that a changed default, order or
// description shows up as a failure. The program name must stay the one Parse inserts, because the
// refusal cases compare against this text too.
constexpr std::string_view kUsage =
    "Usage of ./bin/x:\n"
    "  -afters string\n"
    "    \t执行命令\n"
    "  -game int\n"
    "    \t对弈数 (default 1)\n"
    "  -move int\n"
    "    \t落子手数 (default 300)\n"
    "  -sgf string\n"
    "    \t落子\n"
    "  -shell string\n"
    "    \t脚本 (default \"./normal.sh\")\n";

// Takes the list by value, so inserting the program name leaves the case's own arguments as they
// were for the trace text.
FlagsOutcome Parse(std::vector<std::string_view> args, std::string* err) {
  args.insert(args.begin(), "./bin/x");
  return ParseFlags(args, err);
}

TEST(UsageTest, ListsOptionsAlphabeticallyWithDefaults) {
  EXPECT_EQ(Usage("./bin/x"), kUsage);
}

struct Accepted {
  std::vector<std::string_view> args;
  Options want;
};

// Starts from the defaults, so a case names only the field it changes and the comparison also
// shows that the other fields kept theirs. Lambdas passed here must capture nothing, or they would
// not convert to a plain function pointer.
Options With(void (*edit)(Options*)) {
  Options o;
  edit(&o);
  return o;
}

// The number cases fix how a prefix picks the base: 0x1F is 1*16+15 = 31, a leading zero makes 010
// octal and so 8, and -0x10 is -16. The two nineteen-digit values are the ends of the int64_t
// range and must still be accepted.
TEST(ParseFlagsTest, AcceptsOptionForms) {
  const Accepted cases[] = {
      {{}, Options()},
      {{"-move", "5"}, With([](Options* o) { o->move = 5; })},
      {{"--move", "5"}, With([](Options* o) { o->move = 5; })},
      {{"-move=5"}, With([](Options* o) { o->move = 5; })},
      {{"--game=0x1F"}, With([](Options* o) { o->game = 31; })},
      {{"-game", "0X10"}, With([](Options* o) { o->game = 16; })},
      {{"-move", "010"}, With([](Options* o) { o->move = 8; })},
      {{"-move", "-3"}, With([](Options* o) { o->move = -3; })},
      {{"-move", "+7"}, With([](Options* o) { o->move = 7; })},
      {{"-move", "-0x10"}, With([](Options* o) { o->move = -16; })},
      {{"-move", "0"}, With([](Options* o) { o->move = 0; })},
      {{"-move", "-9223372036854775808"},
       With([](Options* o) { o->move = std::numeric_limits<int64_t>::min(); })},
      {{"-game", "9223372036854775807"},
       With([](Options* o) { o->game = std::numeric_limits<int64_t>::max(); })},
      // A repeated option keeps its last value.
      {{"-move", "1", "--move=2"}, With([](Options* o) { o->move = 2; })},
      // Text values are taken unchanged, whatever they look like.
      {{"-shell=a=b c"}, With([](Options* o) { o->shell = "a=b c"; })},
      {{"-shell="}, With([](Options* o) { o->shell = ""; })},
      {{"-shell", "-move"}, With([](Options* o) { o->shell = "-move"; })},
      {{"-afters", " komi  7 "}, With([](Options* o) { o->afters = " komi  7 "; })},
      {{"-sgf", "(;SZ[9])", "-sgf", "x"}, With([](Options* o) { o->sgf = "x"; })},
      // The options end at "--" (consumed), "-", or a non-option argument;
      // what follows has no effect, not even a bad option.
      {{"-move", "5", "--", "-game", "7", "-bogus"},
       With([](Options* o) { o->move = 5; })},
      {{"-", "-move", "5"}, Options()},
      {{"rest", "-move", "5"}, Options()},
      {{"-game", "2", "x", "---"}, With([](Options* o) { o->game = 2; })},
  };
  for (const Accepted& c : cases) {
    std::string err;
    const FlagsOutcome got = Parse(c.args, &err);
    std::string shown;
    for (std::string_view a : c.args) shown += " [" + std::string(a) + "]";
    SCOPED_TRACE(shown);
    // Stops the test at the first refused case, since the options mean something only when ok is
    // set.
    ASSERT_TRUE(got.ok) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(got.options.shell, c.want.shell);
    EXPECT_EQ(got.options.move, c.want.move);
    EXPECT_EQ(got.options.game, c.want.game);
    EXPECT_EQ(got.options.afters, c.want.afters);
    EXPECT_EQ(got.options.sgf, c.want.sgf);
  }
}

struct Refused {
  std::vector<std::string_view> args;
  std::string_view message;  // the line before the listing; "" for help
};

// 08 is a parse error because the leading zero selects octal, which has no digit 8. The range
// cases lie one step outside int64_t: 9223372036854775808 is one above the maximum,
// -0x8000000000000001 one below the minimum.
TEST(ParseFlagsTest, RefusesWithMessageThenUsage) {
  const Refused cases[] = {
      {{"-move", "abc"}, "invalid value \"abc\" for flag -move: parse error"},
      {{"-move", " 5"}, "invalid value \" 5\" for flag -move: parse error"},
      {{"--move=5 "}, "invalid value \"5 \" for flag -move: parse error"},
      {{"-move", ""}, "invalid value \"\" for flag -move: parse error"},
      {{"-move", "0x"}, "invalid value \"0x\" for flag -move: parse error"},
      {{"-move", "08"}, "invalid value \"08\" for flag -move: parse error"},
      {{"-move", "1_000"}, "invalid value \"1_000\" for flag -move: parse error"},
      {{"-move", "1.5"}, "invalid value \"1.5\" for flag -move: parse error"},
      {{"-move", "9223372036854775808"},
       "invalid value \"9223372036854775808\" for flag -move: value out of range"},
      {{"-game", "-0x8000000000000001"},
       "invalid value \"-0x8000000000000001\" for flag -game: value out of range"},
      // The value is quoted with escapes.
      {{"-game", "\t\x01\xff\"\\五\x7f"},
       "invalid value \"\\t\\x01\\xff\\\"\\\\五\\x7f\" for flag -game: parse error"},
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"-move", "5", "-Move", "6"}, "flag provided but not defined: -Move"},
      {{"---move"}, "bad flag syntax: ---move"},
      {{"-=5"}, "bad flag syntax: -=5"},
      {{"--=5"}, "bad flag syntax: --=5"},
      {{"-move"}, "flag needs an argument: -move"},
      {{"-game", "1", "--shell"}, "flag needs an argument: -shell"},
      // Help: the listing alone.
      {{"-h"}, ""},
      {{"--help"}, ""},
      {{"-help=yes"}, ""},
      {{"-h", "-move", "bad"}, ""},
  };
  for (const Refused& c : cases) {
    std::string err;
    const FlagsOutcome got = Parse(c.args, &err);
    std::string shown;
    for (std::string_view a : c.args) shown += " [" + std::string(a) + "]";
    SCOPED_TRACE(shown);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.exit_status, 2);
    // Help has no message, so no line feed is expected either and the text must begin with the
    // listing.
    const std::string want_line =
        c.message.empty() ? "" : std::string(c.message) + "\n";
    EXPECT_EQ(err, want_line + std::string(kUsage));
  }
}

// Calls ParseFlags directly, because Parse would add a program name and the list would no longer
// be empty.
TEST(ParseFlagsTest, EmptyArgumentListGivesDefaults) {
  std::string err;
  const FlagsOutcome got = ParseFlags({}, &err);
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.options.shell, "./normal.sh");
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace botwire::example
