#include "stonerec/parse_lz_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "textutil/strings.h"

namespace stonerec {
namespace {

using Reader = LZOutput (*)(std::string_view, int64_t,
                            std::initializer_list<int64_t>);

// The expected fields of one record.
struct Want {
  std::string select;
  int64_t times;
  double wine_rate;
  double chance;
  double lcb;
  std::vector<std::string> diagram;
};

uint64_t Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Numbers are compared bit for bit, so that -0 differs from 0 and a NaN
// equals the NaN expected.
#define EXPECT_SAME_DOUBLE(got, want) \
  EXPECT_EQ(Bits(got), Bits(want)) << #got << " is " << (got) << ", not " << (want)

void ExpectRecords(const std::vector<AIOutput>& got,
                   const std::vector<Want>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(got[i].Select, want[i].select);
    EXPECT_EQ(got[i].Times, want[i].times);
    EXPECT_SAME_DOUBLE(got[i].WineRate, want[i].wine_rate);
    EXPECT_SAME_DOUBLE(got[i].Chance, want[i].chance);
    EXPECT_SAME_DOUBLE(got[i].LCB, want[i].lcb);
    EXPECT_EQ(got[i].Diagram, want[i].diagram);
  }
}

// What an engine of the older form writes while it thinks about one move:
// progress messages, then the candidates, best first, then a summary.
constexpr std::string_view kOlderAnalysis =
    "Thinking at most 5.0 seconds...\n"
    "NN eval=0.524913\n"
    "Playouts: 1521, Win: 52.50%, PV: Q16 D4 Q3 R5\n"
    " Q16 ->    1234 (V: 52.50%) (N: 12.25%) PV: Q16 D4 Q3 R5\n"
    "  D4 ->     280 (V: 53.10%) (N: 10.00%) PV: D4 Q16\n"
    "  C3 ->       5 (V: 12.00%) (N:  0.05%) PV: C3\n"
    "pass ->       2 (V:  0.00%) (N:  0.01%) PV: pass pass\n"
    "1521 visits, 1521 nodes, 1521 playouts, 304 n/s\n"
    "\n";

const std::vector<Want> kOlderRecords = {
    {"Q16", 1234, 52.5, 12.25, 0, {"pd", "dp", "pq"}},
    {"D4", 280, 53.1, 10, 0, {"dp", "pd"}},
    {"C3", 5, 12, 0.05, 0, {"cq"}},
    {"pass", 2, 0, 0.01, 0, {"tt", "tt"}},
};

// The same search written by an engine of version 0.17 and on.
constexpr std::string_view kV17Analysis =
    "NN eval=0.524913\n"
    " Q16 ->    1234 (V: 52.50%) (LCB: 50.75%) (N: 12.25%) PV: Q16 D4 Q3 R5\n"
    "Playouts: 1521, Win: 52.50%, PV: Q16 D4 Q3 R5\n"
    "  D4 ->     280 (V: 53.10%) (LCB: 49.02%) (N: 10.00%) PV: D4 Q16\n"
    "  F5 ->      12 (V: 52.97%) (LCB: 48.84%) (N:  0.30%) PV: F5 O4\n"
    "pass ->       2 (V:  0.00%) (LCB:  0.00%) (N:  0.01%) PV: pass pass\n"
    "1521 visits, 1521 nodes, 1521 playouts, 304 n/s\n";

const std::vector<Want> kV17Records = {
    {"Q16", 1234, 52.5, 12.25, 50.75, {"pd", "dp", "pq"}},
    {"D4", 280, 53.1, 10, 49.02, {"dp", "pd"}},
    {"F5", 12, 52.97, 0.3, 48.84, {"fo", "np"}},
    {"pass", 2, 0, 0.01, 0, {"tt", "tt"}},
};

std::string WithCrLf(std::string_view text) {
  return textutil::ReplaceAll(text, "\n", "\r\n");
}

TEST(ParseLZOutputTest, ReadsEngineAnalysis) {
  struct Case {
    const char* name;
    Reader reader;
    std::string text;
    std::vector<Want> records;
    double first;
  };
  const Case cases[] = {
      {"older", ParseLZOutput, std::string(kOlderAnalysis), kOlderRecords,
       52.5},
      {"older crlf", ParseLZOutput, WithCrLf(kOlderAnalysis), kOlderRecords,
       52.5},
      {"v17", ParseLZOutputV17, std::string(kV17Analysis), kV17Records, 52.5},
      {"v17 crlf", ParseLZOutputV17, WithCrLf(kV17Analysis), kV17Records,
       52.5},
      // The first win rate is the first record's, even when it is 0 and a
      // later one is higher; no line end after the last line.
      {"first is zero", ParseLZOutput,
       " D4 ->   1 (V:  0.00%) (N: 1.00%) PV: D4\n"
       "Q16 -> 900 (V: 60.00%) (N: 2.00%) PV: Q16",
       {{"D4", 1, 0, 1, 0, {"dp"}}, {"Q16", 900, 60, 2, 0, {"pd"}}},
       0},
      // A 0.17 line read by the older reader: the bound sits where the
      // prior is looked for, so the prior and the line of play are lost.
      {"v17 line, older reader", ParseLZOutput,
       "  F5 ->      12 (V: 52.97%) (LCB: 48.84%) (N:  0.30%) PV: F5 O4\n",
       {{"F5", 12, 52.97, 0, 0, {}}},
       52.97},
      // An older line read by the 0.17 reader: the prior part is read as the
      // bound, "N:" is no number, and there is no fourth part.
      {"older line, v17 reader", ParseLZOutputV17,
       " Q16 ->    1234 (V: 52.50%) (N: 12.25%) PV: Q16 D4 Q3 R5\r\n",
       {{"Q16", 1234, 52.5, 0, 0, {}}},
       52.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LZOutput got = c.reader(c.text, 19, {3});
    ExpectRecords(got.first, c.records);
    EXPECT_SAME_DOUBLE(got.second, c.first);
  }
}

TEST(ParseLZOutputTest, TextWithoutCandidatesGivesNothing) {
  for (std::string_view text :
       {"", "\n", "\r\n\r\n", "NN eval=0.5\nPlayouts: 3, Win: 50.00%\n",
        "Q16 - > 12 (V: 50.00%)\n", "Q16 => 12\n"}) {
    for (Reader reader : {ParseLZOutput, ParseLZOutputV17}) {
      const LZOutput got = reader(text, 19, {});
      EXPECT_TRUE(got.first.empty()) << "\"" << text << "\"";
      EXPECT_EQ(got.second, 0);
    }
  }
}

TEST(ParseLZOutputTest, MoveLimit) {
  const std::string line =
      "  D4 ->  50 (V: 50.00%) (N: 5.00%) PV: D4 Q16 Q3 R5 C16 E17 F3 D6 P17 "
      "R14 O3 C10\n";
  const std::vector<std::string> all = {"dp", "pd", "pq", "qo", "cd", "ec",
                                        "fq", "dn", "oc", "qf", "nq", "cj"};
  struct Case {
    std::initializer_list<int64_t> limit;
    std::size_t kept;
  };
  const Case cases[] = {
      {{}, 10},
      {{3}, 3},
      {{12}, 12},
      {{100}, 12},  // a shorter line of play goes in whole
      {{0}, 0},
      {{-1}, 0},
      {{std::numeric_limits<int64_t>::min()}, 0},
      {{std::numeric_limits<int64_t>::max()}, 12},
      {{2, 100}, 2},  // only the first value counts
  };
  for (const Case& c : cases) {
    const std::vector<std::string> want(all.begin(), all.begin() + c.kept);
    EXPECT_EQ(ParseLZOutput(line, 19, c.limit).first.at(0).Diagram, want);
    EXPECT_EQ(ParseLZOutputV17(textutil::ReplaceAll(
                                   line, "(N:", "(LCB: 1.00%) (N:"),
                               19, c.limit)
                  .first.at(0)
                  .Diagram,
              want);
  }
}

TEST(ParseLZOutputTest, SizeCountsTheRows) {
  const LZOutput got = ParseLZOutput(
      "E5 -> 10 (V: 50.00%) (N: 9.00%) PV: E5 C3 G7 A10\n", 9, {});
  ExpectRecords(got.first, {{"E5", 10, 50, 9, 0, {"ee", "cg", "gc", "at"}}});
}

// Numbers that cannot be read are 0 and leave the rest of the line readable;
// extreme values are read exactly or not at all.
TEST(ParseLZOutputTest, NumbersAndWords) {
  struct Case {
    std::string line;
    Want want;
  };
  const Case cases[] = {
      {"Q16 ->  many (V: high%) (N: low%) PV: Q16",
       {"Q16", 0, 0, 0, 0, {"pd"}}},
      {"Q16 ->  0x10 (V: 0x1p4%) (N: 1,5%) PV: Q16",
       {"Q16", 0, 0, 0, 0, {"pd"}}},
      {"Q16 -> 9223372036854775807 (V: 1e308%) (N: -0.5%) PV: Q16",
       {"Q16", std::numeric_limits<int64_t>::max(), 1e308, -0.5, 0, {"pd"}}},
      {"Q16 -> -9223372036854775808 (V: 1e-400%) (N: +2.%) PV: Q16",
       {"Q16", std::numeric_limits<int64_t>::min(), 0, 2, 0, {"pd"}}},
      {"Q16 -> 9223372036854775808 (V: 1e309%) (N: .5e1%) PV: Q16",
       {"Q16", 0, 0, 5, 0, {"pd"}}},
      {"Q16 -> 99999999999999999999 (V: 5 0%) (N: 5%%) PV: Q16",
       {"Q16", 0, 0, 0, 0, {"pd"}}},
      // Labels are removed wherever they are, "V:" before "%)": "V%):5%)"
      // loses both "%)" and keeps the "V:" they made, which is no number.
      {"Q16 -> 7 (V:V: 4%)%) (N: 1%) PV: Q16", {"Q16", 7, 4, 1, 0, {"pd"}}},
      {"Q16 -> 7 (V%):5%) (N: 1%) PV: Q16", {"Q16", 7, 0, 1, 0, {"pd"}}},
      // Words of the line of play that are no vertex become passes.
      {"Q16 -> 7 (V: 1%) (N: 1%) PV: pass resign PASS q16 Q",
       {"Q16", 7, 1, 1, 0, {"tt", "tt", "tt"}}},
      // Only a first word "PV:" starts the line of play.
      {"Q16 -> 7 (V: 1%) (N: 1%) Q16 PV: Q16", {"Q16", 7, 1, 1, 0, {}}},
      {"Q16 -> 7 (V: 1%) (N: 1%) PV:Q16 D4", {"Q16", 7, 1, 1, 0, {}}},
      {"Q16 -> 7 (V: 1%) (N: 1%) PV:", {"Q16", 7, 1, 1, 0, {}}},
      {"Q16 -> 7 (V: 1%) (N: 1%)\tPV:\u3000Q16", {"Q16", 7, 1, 1, 0, {"pd"}}},
      // Only the text before a second "->" is read.
      {"Q16 -> 7 (V: 1%) (N: 1%) PV: Q16 -> D4",
       {"Q16", 7, 1, 1, 0, {"pd"}}},
      {"Q16 -> 7 -> (V: 1%) (N: 1%) PV: Q16", {"Q16", 7, 0, 0, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ExpectRecords(ParseLZOutput(c.line, 19, {3}).first, {c.want});
  }
}

// A line with "->" is a candidate however little of it is there: the parts
// it lacks read as empty text.
TEST(ParseLZOutputTest, CandidateWithMissingPartsKeepsWhatWasRead) {
  struct Case {
    Reader reader;
    std::string line;
    Want want;
  };
  const Case cases[] = {
      {ParseLZOutput, "->", {"", 0, 0, 0, 0, {}}},
      {ParseLZOutputV17, "->", {"", 0, 0, 0, 0, {}}},
      {ParseLZOutput, "  Q16 ->", {"Q16", 0, 0, 0, 0, {}}},
      {ParseLZOutput, "  Q16 ->    1234", {"Q16", 1234, 0, 0, 0, {}}},
      {ParseLZOutput, " -> 5 (V: 5.00%)", {"", 5, 5, 0, 0, {}}},
      {ParseLZOutput, "Q16 -> 5 (V: 5.00%) (N: 2.00",
       {"Q16", 5, 5, 2, 0, {}}},
      {ParseLZOutput, "Q16 -> 5 (V: 5.00%) (N: 2.00 PV: Q16",
       {"Q16", 5, 5, 0, 0, {}}},
      {ParseLZOutputV17, "Q16 -> 5 (V: 5.00%) (LCB: 4.00",
       {"Q16", 5, 5, 0, 4, {}}},
      {ParseLZOutputV17, "Q16 -> 5 (V: 5.00%) (LCB: 4.00%) (N: 2.00%)",
       {"Q16", 5, 5, 2, 4, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const LZOutput got = c.reader(c.line + "\nNN eval=0.5\n", 19, {3});
    ExpectRecords(got.first, {c.want});
    EXPECT_SAME_DOUBLE(got.second, c.want.wine_rate);
  }
}

// Engines write odd bytes: white space of every kind, broken UTF-8, labels
// and separators inside the line of play, rows and columns far off the
// board. Each line is cut by the same rules as a usual one.
TEST(ParseLZOutputTest, OddBytes) {
  using namespace std::string_literals;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    Reader reader;
    std::string line;
    int64_t size;
    Want want;
  };
  const Case cases[] = {
      // Unicode white space (ideographic space, no-break space, en quad,
      // next line, vertical tab, form feed) is trimmed and splits words.
      {ParseLZOutput,
       "\u3000Q16\u00a0->\u2000 7\v(V:\u3000 5%)\f(N: 1%) PV:\u3000Q16\u0085D4",
       19,
       {"Q16", 7, 5, 1, 0, {"pd", "dp"}}},
      // Zero width space and the byte order mark are no white space, nor
      // is a byte that starts no valid sequence.
      {ParseLZOutput, "\ufeffQ16 -> \u200b7 (V: 5%\u200b) (N: 1%) PV: Q16", 19,
       {"\ufeffQ16", 0, 0, 1, 0, {"pd"}}},
      {ParseLZOutput, "\xe3Q16 -> 7\xa0 (V: \xc2" "5%) (N: 1%) PV: Q16\xff D4",
       19, {"\xe3Q16", 0, 0, 1, 0, {"tt", "dp"}}},
      // A NUL byte is part of a word.
      {ParseLZOutput, "Q16 -> 7 (V: 5%) (N: 1%) PV: Q16\0D4 C3"s,
       19, {"Q16", 7, 5, 1, 0, {"tt", "cq"}}},
      // "N:" is removed from the whole prior part, the line of play
      // included, also where the removal makes the "PV:" word.
      {ParseLZOutput, "Q16 -> 7 (V: 5%) (N: 1%) PV: N:Q16 DN:4", 19,
       {"Q16", 7, 5, 1, 0, {"pd", "dp"}}},
      {ParseLZOutput, "Q16 -> 7 (V: 5%) (N: 1%) PN:V: Q16", 19,
       {"Q16", 7, 5, 1, 0, {"pd"}}},
      // The line of play ends at the next "%)" or "(".
      {ParseLZOutput, "Q16 -> 7 (V: 5%) (N: 1%) PV: Q16 %) D4", 19,
       {"Q16", 7, 5, 1, 0, {"pd"}}},
      {ParseLZOutput, "Q16 -> 7 (V: 5%) (N: 1%) PV: Q16 (D4) C3", 19,
       {"Q16", 7, 5, 1, 0, {"pd"}}},
      // "LCB:" is removed from the bound part only; the bound ends at "%)",
      // or with its part.
      {ParseLZOutputV17, "Q16 -> 7 (V: 5%) (LCB:LCB: 4%) 9%) (N: 1%) PV: Q16", 19,
       {"Q16", 7, 5, 1, 4, {"pd"}}},
      {ParseLZOutputV17, "Q16 -> 7 (V: LCB:5%) (LCB: 4 (N: 1%) PV: Q16", 19,
       {"Q16", 7, 0, 1, 4, {"pd"}}},
      // Numbers at the ends of the double range, and the words textutil
      // reads as numbers.
      {ParseLZOutputV17,
       "Q16 -> -0 (V: -0%) (LCB: 4.9e-324%) (N: 1e-400%) PV: Q16", 19,
       {"Q16", 0, -0.0, 0, 4.9e-324, {"pd"}}},
      {ParseLZOutputV17, "Q16 -> +7 (V: inf%) (LCB: -Infinity%) (N: nan%)", 19,
       {"Q16", 7, kInf, kNaN, -kInf, {}}},
      // Columns: "I" and "J" share one, a byte beyond ASCII is a character
      // of its own code, lower-cased; the rest of a two-byte character is no
      // row.
      {ParseLZOutput, "Q16 -> 7 (V: 5%) (N: 1%) PV: I5 J5 T19 \xc9" "16 \u00c916 A+3 A-1",
       19, {"Q16", 7, 5, 1, 0, {"io", "io", "sa", "\u00e8d", "tt", "aq", "au"}}},
      // Rows: past "z" and past ASCII on large boards, and wrapped around
      // at the ends of the 64-bit range, where the code is no character or
      // comes back to a letter.
      {ParseLZOutput, "Q16 -> 7 (V: 5%) (N: 1%) PV: A1 A60 A1 A1", 60,
       {"Q16", 7, 5, 1, 0, {"a\u009c", "aa", "a\u009c", "a\u009c"}}},
      {ParseLZOutput, "Q16 -> 7 (V: 5%) (N: 1%) PV: A1 A-9223372036854775808",
       kMax, {"Q16", 7, 5, 1, 0, {"a\ufffd", "at"}}},
      {ParseLZOutput, "Q16 -> 7 (V: 5%) (N: 1%) PV: A1 A9223372036854775807",
       kMin, {"Q16", 7, 5, 1, 0, {"a\ufffd", "ab"}}},
      {ParseLZOutput, "Q16 -> 7 (V: 5%) (N: 1%) PV: A1 A99999999999999999999", -1,
       {"Q16", 7, 5, 1, 0, {"a_", "tt"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(textutil::ReplaceAll(c.line, std::string_view("\0", 1), "\\0"));
    const LZOutput got = c.reader(c.line + "\n", c.size, {10});
    ExpectRecords(got.first, {c.want});
    EXPECT_SAME_DOUBLE(got.second, c.want.wine_rate);
  }
}

}  // namespace
}  // namespace stonerec
