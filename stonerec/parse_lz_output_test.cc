#include "stonerec/parse_lz_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "stonerec/parse_lz_output_reference.h"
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

void ExpectRecords(const std::vector<AIOutput>& got,
                   const std::vector<Want>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(got[i].Select, want[i].select);
    EXPECT_EQ(got[i].Times, want[i].times);
    EXPECT_EQ(got[i].WineRate, want[i].wine_rate);
    EXPECT_EQ(got[i].Chance, want[i].chance);
    EXPECT_EQ(got[i].LCB, want[i].lcb);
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
    EXPECT_EQ(got.second, c.first);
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
    EXPECT_EQ(got.second, c.want.wine_rate);
  }
}

// The fast readers against the step-by-step ones, on the real-looking texts
// above and on many generated hostile lines.

uint64_t Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Every field of every record, and the first win rate; numbers bitwise, so
// that -0 and 0 differ and a NaN equals itself.
void ExpectSame(const LZOutput& got, const LZOutput& want,
                const std::string& text) {
  SCOPED_TRACE(textutil::ReplaceAll(text, "\n", "\\n"));
  ASSERT_EQ(got.first.size(), want.first.size());
  EXPECT_EQ(Bits(got.second), Bits(want.second));
  for (std::size_t i = 0; i < got.first.size(); ++i) {
    const AIOutput& g = got.first[i];
    const AIOutput& w = want.first[i];
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(g.Select, w.Select);
    EXPECT_EQ(g.Times, w.Times);
    EXPECT_EQ(Bits(g.WineRate), Bits(w.WineRate));
    EXPECT_EQ(Bits(g.Chance), Bits(w.Chance));
    EXPECT_EQ(Bits(g.LCB), Bits(w.LCB));
    EXPECT_EQ(g.Diagram, w.Diagram);
  }
}

struct ReaderPair {
  const char* name;
  Reader fast;
  Reader reference;
};

constexpr ReaderPair kPairs[] = {
    {"older", ParseLZOutput, ParseLZOutputReference},
    {"v17", ParseLZOutputV17, ParseLZOutputV17Reference},
};

// Pieces that hostile lines are built from: the separators and labels, white
// space of every kind, broken UTF-8, vertices and numbers at their extremes.
const std::vector<std::string> kPieces = {
    "->", "-", ">", "(", ")", "%", "%)", ":", "V:", "V", "N:", "N", "LCB:",
    "LCB", "L", "PV:", "PV", " ", " ", " ", "  ", "\t", "\r", "\v", "\f",
    "\n", "\r\n", "\u00a0", "\u0085", "\u1680", "\u2000", "\u2028",
    "\u3000", "\u200b", "\ufeff", "\xe3\x80", "\xe3", "\x80", "\xc2", "\xff",
    "\xf0\x9f\x98\x80", "\xc0\xa0", "\xed\xa0\x80", std::string(1, '\0'), "Q16",
    "q16", "D4", "pass", "PASS", "pAsS", "I5", "J19", "T19", "Z99", "A0",
    "a-5", "Q+3", "Q-0", "\u00c916", "\xc9" "16", "K9223372036854775807",
    "K-9223372036854775808", "K99999999999999999999", "0", "-0", "+0", "1",
    "52.50", "12.25", "0.05", "100.00", "1e308", "1e309", "-1e309", "1e-400",
    "4.9e-324", "2.2250738585072011e-308", "9007199254740993",
    "123456789012345678901234567890", "1e22", "1e23", "9223372036854775807",
    "9223372036854775808", "-9223372036854775808", "0x10", "0x1p4", "inf",
    "-Infinity", "nan", "NaN", ".5", "5.", ".", "1e", "1e+", "e5", "1,5",
    "+-1", "\u0661\u0662", "x", "7", "Q", "p",
};

// A real line of either form, with a line of play of a few moves.
std::string RealLine(std::mt19937_64& rng) {
  static const char* const kLines[] = {
      " Q16 ->    1234 (V: 52.50%) (N: 12.25%) PV: Q16 D4 Q3 R5 C16 E17",
      "  F5 ->      12 (V: 52.97%) (LCB: 48.84%) (N:  0.30%) PV: F5 O4",
      "pass ->       2 (V:  0.00%) (LCB:  0.00%) (N:  0.01%) PV: pass pass",
      ("  D4 ->     280 (V: 53.10%) (N: 10.00%) PV: D4 Q16 Q3 R5 C3 D17 P4 "
       "Q5 R3 O3 C10 K4"),
      "NN eval=0.524913",
      "Playouts: 1521, Win: 52.50%, PV: Q16 D4 Q3 R5",
  };
  return kLines[rng() % std::size(kLines)];
}

// A line in the shape engines print, with each field, each gap and each
// word of the line of play drawn from hostile choices: the lines on both
// sides of every check of the in-place reading.
std::string ShapedLine(std::mt19937_64& rng) {
  static const char* const kNumbers[] = {
      "52.50", "0.05", "100.00", "7", "007", "5.", ".5", ".", "", "1e5",
      "1E-3", "inf", "-Infinity", "nan", "NaN", "-0", "+2.5", "1e309",
      "1e-400", "5 0", "1,5", "0x10", "5.2.1", "9223372036854775807",
      "9223372036854775808", "99999999999999999999", "123456789012345678",
      "1234567890123456789", "V:5", "N:5", "5%", "5(", "5->", "\u00a05"};
  static const char* const kGaps[] = {" ", " ", " ", "  ", "", "\t", "\r",
                                      "\u3000", "\u00a0", "\xe3"};
  static const char* const kWords[] = {"Q16", "D4", "pass", "T19", "A0",
                                       "PV:", "PV", "N:", "%", "%)", "(",
                                       "->", "q16", "Z99", "K-1", "\xff"};
  const auto pick = [&](const auto& list) {
    return std::string(list[rng() % std::size(list)]);
  };
  // Mostly the usual choice, so that whole lines stay usual often.
  const auto gap = [&] { return rng() % 4 != 0 ? std::string(" ") : pick(kGaps); };
  const auto number = [&] {
    return rng() % 3 != 0 ? std::string("52.50") : pick(kNumbers);
  };
  std::string line = gap() + "Q16" + gap() + "->" + gap();
  line += rng() % 3 != 0 ? std::string("1234") : pick(kNumbers);
  line += gap() + "(V:" + gap() + number() + "%)" + gap();
  if (rng() % 2 == 0) line += "(LCB:" + gap() + number() + "%)" + gap();
  line += "(N:" + gap() + number() + "%)";
  if (rng() % 4 != 0) line += gap() + "PV:";
  const int words = static_cast<int>(rng() % 6);
  for (int w = 0; w < words; ++w) {
    line += gap();
    line += rng() % 3 != 0 ? std::string("D4") : pick(kWords);
  }
  return line;
}

// One hostile text: real lines, real lines with pieces inserted, removed or
// swapped, usual-shaped lines of hostile fields, and lines of random
// pieces.
std::string HostileText(std::mt19937_64& rng) {
  std::string text;
  const int lines = static_cast<int>(rng() % 5) + 1;
  for (int l = 0; l < lines; ++l) {
    std::string line;
    switch (rng() % 5) {
      case 0:
        line = RealLine(rng);
        break;
      case 4:
        line = ShapedLine(rng);
        break;
      case 1: {  // a real line, mutated a few times
        line = RealLine(rng);
        const int edits = static_cast<int>(rng() % 6) + 1;
        for (int e = 0; e < edits; ++e) {
          const std::size_t at = rng() % (line.size() + 1);
          const std::string& piece = kPieces[rng() % kPieces.size()];
          switch (rng() % 3) {
            case 0:
              line.insert(at, piece);
              break;
            case 1:
              line.erase(at, rng() % 6);
              break;
            default:
              line.replace(at, rng() % 4, piece);
          }
        }
        break;
      }
      case 2: {  // a slice of a real line
        const std::string real = RealLine(rng);
        const std::size_t from = rng() % real.size();
        line = real.substr(from, rng() % (real.size() - from + 1));
        break;
      }
      default: {
        const int count = static_cast<int>(rng() % 24);
        for (int p = 0; p < count; ++p) line += kPieces[rng() % kPieces.size()];
      }
    }
    text += line;
    if (l + 1 < lines || rng() % 2 == 0) text += rng() % 3 == 0 ? "\r\n" : "\n";
  }
  return text;
}

TEST(ParseLZOutputTest, FastReadersEqualTheStepByStepOnes) {
  std::vector<std::string> texts = {
      std::string(kOlderAnalysis), WithCrLf(kOlderAnalysis),
      std::string(kV17Analysis), WithCrLf(kV17Analysis)};
  std::mt19937_64 rng(20240517);
  for (int i = 0; i < 30000; ++i) texts.push_back(HostileText(rng));
  // Boards of 60 and 200 lines put rows past "z" and past ASCII.
  const int64_t sizes[] = {19, 9, 0, -1, 60, 200,
                           std::numeric_limits<int64_t>::min(),
                           std::numeric_limits<int64_t>::max()};
  for (const std::string& text : texts) {
    const int64_t size = sizes[rng() % std::size(sizes)];
    const int64_t pick = static_cast<int64_t>(rng() % 16) - 2;
    for (const ReaderPair& pair : kPairs) {
      SCOPED_TRACE(pair.name);
      if (pick == 13) {
        ExpectSame(pair.fast(text, size, {}), pair.reference(text, size, {}),
                   text);
      } else {
        const int64_t limit =
            pick == 12   ? std::numeric_limits<int64_t>::max()
            : pick == -2 ? std::numeric_limits<int64_t>::min()
                         : pick;
        ExpectSame(pair.fast(text, size, {limit}),
                   pair.reference(text, size, {limit}), text);
      }
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace stonerec
