/*
 * Compares the linear tokenizer with the regular-expression one, which serves as the definition of
 * the right answer. The first tests pin values and clean-up to results written by hand. After
 * them, Dump turns a tokenizer's whole output into one string and ExpectSameTokens compares the
 * two strings for a text, over chosen texts, random ones and the record files in CORPUS_DIR. A
 * difference there shows that the two disagree, not which of them is wrong.
 */
#include "stonerec/sgf_tokenizer.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "stonerec/sgf_patterns.h"
#include "stonerec/sgf_reference.h"
#include "testsupport/files.h"

namespace stonerec {
namespace {

TEST(SgfPatternsTest, ExpressionsCompile) {
  for (const RE2* re : {&SgfTokenRegex(), &SgfPropertyRegex(),
                        &SgfIdentifierRegex(), &SgfValueRegex(),
                        &SgfCleanupRegex()}) {
    EXPECT_TRUE(re->ok()) << re->pattern() << ": " << re->error();
  }
}

// A backslash takes the byte after it into the value, whatever it is; the
// first "]" that none takes ends the value.
TEST(SgfPatternsTest, ValueEndsAtTheFirstCloseThatNoBackslashTakes) {
  const struct {
    std::string_view text;
    std::string_view value;  // empty: no value
  } cases[] = {
      {"[]", "[]"},
      {"[ab]cd]", "[ab]"},
      {"[a\\]b]", "[a\\]b]"},
      {"[C:\\\\]B[ee]", "[C:\\\\]"},
      {"[\\\\\\]]x]", "[\\\\\\]]"},
      {"[\\]", ""},
      {"[a\\", ""},
      {"[a\n\\\nb]", "[a\n\\\nb]"},
      {"[\\\\", ""},
  };
  for (const auto& tc : cases) {
    re2::StringPiece match;
    // The anchor makes the value start at the first byte; an unanchored search would also accept
    // one that opens further on.
    const bool found = SgfValueRegex().Match(tc.text, 0, tc.text.size(),
                                             RE2::ANCHOR_START, &match, 1);
    EXPECT_EQ(found ? std::string_view(match.data(), match.size()) : "",
              tc.value)
        << tc.text;
  }
}

TEST(SgfTokenizerTest, CleanRemovesBackslashBangBackslashOnly) {
  const struct {
    std::string_view raw;
    std::string_view clean;
  } cases[] = {
      {"[]", ""},
      {"[ab]", "ab"},
      {"[a\\!\\b]", "ab"},
      {"[\\!\\!\\]", "!\\"},        // left to right, no overlap
      {"[\\\\!\\\\]", "\\\\"},      // the middle three go
      {"[\\!\\\\!\\]", ""},
      {"[\\!]", "\\!"},
      {"[!\\]", "!\\"},
      {"[\\!!\\]", "\\!!\\"},
      {"[\\]]", "\\]"},
      {"[/!/]", "/!/"},
  };
  SgfTokenizer fast("");
  SgfRegexTokenizer reference("");
  for (const auto& tc : cases) {
    std::string buffer;
    // Each result is compared before the next call reuses the buffer it may point into.
    EXPECT_EQ(fast.Clean(tc.raw, &buffer), tc.clean) << tc.raw;
    EXPECT_EQ(reference.Clean(tc.raw, &buffer), tc.clean) << tc.raw;
  }
}

// Every token of `source` over `text`, written out with offsets, the
// properties and the cleaned values.
std::string Dump(std::string_view text, SgfTokenSource& source) {
  std::ostringstream out;
  SgfToken token;
  std::string clean;
  // Writes a part as offset+length, so equal bytes found at different places still differ: the
  // identifier in ";AB[a]" gives "1+2". The part must be a view into `text` for the subtraction to
  // be valid.
  auto at = [&](std::string_view part) {
    return std::to_string(part.data() - text.data()) + "+" +
           std::to_string(part.size());
  };
  while (source.Next(&token)) {
    out << "(){"[static_cast<int>(token.kind)] << at(token.text);
    for (const SgfProperty& property : token.properties) {
      out << " " << at(property.identifier) << "=";
      for (size_t i = 0; i < property.value_count; ++i) {
        std::string_view raw = token.values[property.first_value + i];
        // The view from Clean may lie in the string shared by all values, so it is written out
        // before the next value is cleaned.
        out << "[" << at(raw) << ":" << source.Clean(raw, &clean) << "]";
      }
    }
    out << "\n";
  }
  return out.str();
}

// Checks that both tokenizers give the same tokens over `text`.
void ExpectSameTokens(std::string_view text, const std::string& name) {
  SgfTokenizer fast(text);
  SgfRegexTokenizer reference(text);
  std::string want = Dump(text, reference);
  std::string got = Dump(text, fast);
  ASSERT_EQ(got, want) << name;
}

TEST(SgfTokenizerTest, MatchesTheExpressionsOnHandPickedTexts) {
  using namespace std::string_view_literals;
  // The text with NUL bytes needs the sv suffix: built from a plain literal, the view would stop
  // at the first NUL, here the very first byte.
  const std::string_view texts[] = {
      "",
      "(;GM[1]SZ[19];B[pd];W[dp](;B[dd])(;B[pp]))",
      "(;C[a\\]b]AB[aa][bb] \n AW\n[cc];B[]W[tt])",
      ";A[",
      ";A[]",
      ";A[]]",
      ";A[\\]",
      ";A[\\]]",
      ";A[x\\]",
      ";A[[]",
      ";A[]x]",
      ";A[\\\\]",
      ";A[\\\\]B[b]",
      ";A[\\\\\\]B[b]",
      ";A[\\\\\\\\]]B[b]",
      ";CoPyright[x]B[ee]",
      ";Ab[a]cD[b]ef[c]",
      ";AB[a] [b]",
      ";AB[a] \n\t[b]\r\n[c] \fW[d] [",   // white space between values
      ";A[a] []  [\\] [b] B",
      ";A [] ;B[a] \v[b]",
      ";Ab[a]",
      "; \t\r\n\fAB \t\r\n\f[a]",
      "; \vAB[a]",  // a vertical tab is no white space here
      "(;B[aa]",
      ";A[x]]",
      "\0;A[\0]B[\0\0]"sv,
      ";A[\xff]B[\x80\\]C[\x5c]]",
  };
  for (std::string_view text : texts) ExpectSameTokens(text, std::string(text));
}

TEST(SgfTokenizerTest, MatchesTheExpressionsOnGeneratedTexts) {
  // Bytes that matter to the expressions, and a few that do not.
  const std::string alphabet = std::string("();[]\\\\!ABCab ") + "\n\t\r\f\v" +
                               std::string(1, '\0') + "\x80\xff\x5d";
  std::mt19937 rng(20240611);
  for (int round = 0; round < 30000; ++round) {
    std::uniform_int_distribution<int> length(0, round < 20000 ? 24 : 200);
    // Backslash and "]" each stand in the alphabet twice, so they are drawn twice as often as a
    // byte listed once.
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string text(length(rng), ' ');
    for (char& c : text) c = alphabet[pick(rng)];
    ExpectSameTokens(text, testing::PrintToString(text));
    // A failed ASSERT_EQ in ExpectSameTokens leaves only that function, so the loop has to look
    // for the failure itself to stop at the first differing text.
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(SgfTokenizerTest, MatchesTheExpressionsOnTheCorpus) {
  const std::vector<std::string> files = testsupport::EntriesWithExtension(CORPUS_DIR, ".sgf");
  // With no files the loop below would pass without having compared anything.
  ASSERT_FALSE(files.empty()) << CORPUS_DIR;
  for (const std::string& path : files) {
    ExpectSameTokens(testsupport::ReadFile(path), path);
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace stonerec
