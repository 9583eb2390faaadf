#include "stonerec/postion.h"

namespace stonerec {

std::vector<int64_t> Position::CreateSchema() const {
  // The magnitude is compared before multiplying, so INT64_MIN and other
  // huge sizes never reach the product.
  if (Size < -kMaxSchemaSide || Size > kMaxSchemaSide) return {};
  return std::vector<int64_t>(static_cast<size_t>(Size * Size), 0);
}

Position NewPosition(int64_t size) {
  Position position;
  position.Size = size;
  position.Schema = position.CreateSchema();
  return position;
}

}  // namespace stonerec
