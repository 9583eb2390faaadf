/*
 * Checks the length and the zeros of the list that NewPosition builds for sizes within and beyond
 * the bound, and that CreateSchema returns its list without storing it.
 */
#include "stonerec/postion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace stonerec {
namespace {

TEST(PositionTest, SchemaHoldsSizeSquaredZerosUpToTheBound) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const struct {
    int64_t size;
    size_t entries;
  } cases[] = {
      {19, 361},
      {9, 81},
      {1, 1},
      {0, 0},
      {-3, 9},
      {kMaxSchemaSide, static_cast<size_t>(kMaxSchemaEntries)},
      {-kMaxSchemaSide, static_cast<size_t>(kMaxSchemaEntries)},
      {kMaxSchemaSide + 1, 0},
      {-kMaxSchemaSide - 1, 0},
      {100000000, 0},
      {int64_t{1} << 32, 0},  // its square wraps to 0 in 64 bits
      {kMax, 0},
      {kMin, 0},
  };
  for (const auto& tc : cases) {
    Position position = NewPosition(tc.size);
    EXPECT_EQ(position.Size, tc.size);
    ASSERT_EQ(position.Schema.size(), tc.entries) << tc.size;
    // An empty list passes this check trivially, so for the refused sizes only the length above
    // tells anything.
    EXPECT_TRUE(std::all_of(position.Schema.begin(), position.Schema.end(),
                            [](int64_t v) { return v == 0; }));
    EXPECT_EQ(position.BlackCap, 0);
    EXPECT_EQ(position.WhiteCap, 0);
    EXPECT_FALSE(position.revert);
    EXPECT_EQ(position.HisNode.C, 0);
  }
}

TEST(PositionTest, CreateSchemaLeavesThePositionAlone) {
  Position position;
  position.Size = 3;
  // One entry of 7 differs in length and content from the nine zeros that Size 3 gives, so a call
  // that stored its result would fail below.
  position.Schema = {7};
  EXPECT_EQ(position.CreateSchema(), std::vector<int64_t>(9, 0));
  EXPECT_EQ(position.Schema, std::vector<int64_t>{7});
}

}  // namespace
}  // namespace stonerec
