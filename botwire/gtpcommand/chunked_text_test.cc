#include "botwire/gtpcommand/chunked_text.h"

#include <string>

#include "gtest/gtest.h"

namespace botwire::gtpcommand {
namespace {

// Pieces of every size around the small part's end and the blocks' ends
// come out whole and in order, and the text is empty afterwards.
TEST(ChunkedTextTest, TakeGivesEveryPieceInOrder) {
  const size_t sizes[] = {0,
                          1,
                          ChunkedText::kSmall - 1,
                          ChunkedText::kSmall + 1,
                          ChunkedText::kBlock - 3,
                          2 * ChunkedText::kBlock + 5};
  for (size_t first : sizes) {
    for (size_t second : sizes) {
      ChunkedText text;
      std::string want;
      for (size_t n : {first, second, size_t{7}}) {
        std::string piece(n, static_cast<char>('a' + want.size() % 26));
        for (size_t i = 0; i < piece.size(); i += 4093) piece[i] = '#';
        text.Append(piece);
        want += piece;
      }
      ASSERT_EQ(text.size(), want.size());
      ASSERT_TRUE(text.Take() == want) << first << " then " << second;
      EXPECT_TRUE(text.empty());
      EXPECT_EQ(text.Take(), "");
    }
  }
}

TEST(ChunkedTextTest, ClearEmptiesAndTheTextIsUsableAgain) {
  ChunkedText text;
  text.Append(std::string(ChunkedText::kBlock * 2, 'x'));
  text.Clear();
  EXPECT_TRUE(text.empty());
  text.Append("line\n");
  EXPECT_EQ(text.Take(), "line\n");
}

}  // namespace
}  // namespace botwire::gtpcommand
