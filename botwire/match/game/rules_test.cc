#include "botwire/match/game/rules.h"

#include <string>
#include <vector>

#include "botwire/match/game/gtp_text.h"
#include "gtest/gtest.h"

namespace botwire::match::game {
namespace {

std::string Vertices(int64_t size, int64_t stones) {
  std::string out;
  for (const Point& p : FixedHandicapPoints(size, stones)) {
    if (!out.empty()) out += ' ';
    out += VertexText(p, size);
  }
  return out;
}

TEST(HandicapTest, PlacementsOfGtp) {
  struct Case {
    int64_t size, stones;
    std::string want;
  };
  const Case cases[] = {
      {19, 2, "D4 Q16"},
      {19, 3, "D4 Q16 D16"},
      {19, 4, "D4 Q16 D16 Q4"},
      {19, 5, "D4 Q16 D16 Q4 K10"},
      {19, 6, "D4 Q16 D16 Q4 D10 Q10"},
      {19, 7, "D4 Q16 D16 Q4 D10 Q10 K10"},
      {19, 8, "D4 Q16 D16 Q4 D10 Q10 K4 K16"},
      {19, 9, "D4 Q16 D16 Q4 D10 Q10 K4 K16 K10"},
      {13, 9, "D4 K10 D10 K4 D7 K7 G4 G10 G7"},  // fourth line from 13x13 up
      {9, 5, "C3 G7 C7 G3 E5"},                    // third line below
      {7, 4, "C3 E5 C5 E3"},
      {8, 4, "C3 F6 C6 F3"},
      {7, 5, ""},
      {10, 5, ""},
      {19, 1, ""},
      {19, 10, ""},
      {6, 2, ""},
      {26, 2, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Vertices(c.size, c.stones), c.want) << c.size << " " << c.stones;
  }
}

}  // namespace
}  // namespace botwire::match::game
