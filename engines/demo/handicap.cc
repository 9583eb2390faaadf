/*
 * Builds a handicap layout by taking a prefix of fixed corner and side tables, with the centre
 * added for odd counts other than three.
 */
#include "engines/demo/handicap.h"

#include <algorithm>

namespace engines::demo {

int MaxFixedHandicap(int size) {
  if (size < 7) return 0;
  if (size == 7 || size % 2 == 0) return 4;
  return 9;
}

std::vector<std::pair<int, int>> FixedHandicapPoints(int size, int stones) {
  if (stones < 2 || stones > MaxFixedHandicap(size)) return {};
  const int low = size >= 13 ? 3 : 2;
  const int high = size - 1 - low;
  // Exact only on odd sizes; boards limited to 4 stones never return a point that uses it.
  const int mid = (size - 1) / 2;
  // On 19x19: D4 Q16 D16 Q4, then D10 Q10, then K4 K16, the centre last.
  const std::pair<int, int> corners[] = {{low, high}, {high, low}, {low, low}, {high, high}};
  const std::pair<int, int> sides[] = {{low, mid}, {high, mid}, {mid, high}, {mid, low}};
  std::vector<std::pair<int, int>> points;
  // Seven stones give even = 6: four corners, two sides, then the centre. Three takes a third
  // corner instead.
  const int even = stones - stones % 2;
  const int corner_count = stones == 3 ? 3 : std::min(even, 4);
  for (int i = 0; i < corner_count; ++i) points.push_back(corners[i]);
  for (int i = 0; i < even - 4; ++i) points.push_back(sides[i]);
  if (stones % 2 == 1 && stones != 3) points.push_back({mid, mid});
  return points;
}

}  // namespace engines::demo
