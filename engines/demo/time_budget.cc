#include "engines/demo/time_budget.h"

#include <algorithm>

#include "engines/demo/vertex.h"
#include "textutil/number.h"

namespace engines::demo {
namespace {

// Reads `args` as that many non-negative whole numbers.
bool Counts(std::span<const std::string_view> args, size_t n, int64_t* out) {
  if (args.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (textutil::ParseInt64(args[i], &out[i]) != textutil::NumberStatus::kOk || out[i] < 0) {
      return false;
    }
  }
  return true;
}

// A move's share of what it may take, so that the answer is in before the
// clock's end, however long the way back to the controller.
constexpr double kShare = 0.5;

}  // namespace

bool TimeBudget::Settings(std::span<const std::string_view> args) {
  int64_t v[3];
  if (!Counts(args, 3, v)) return false;
  *this = TimeBudget();
  main_ = v[0];
  period_ = v[1];
  stones_ = v[2];
  if (period_ == 0) {
    system_ = System::kAbsolute;
  } else if (stones_ > 0) {
    system_ = System::kCanadian;
  }  // a period with 0 stones: no limit
  return true;
}

bool TimeBudget::KgsSettings(std::span<const std::string_view> args) {
  if (args.empty()) return false;
  const std::string_view system = args[0];
  const std::span<const std::string_view> rest = args.subspan(1);
  int64_t v[3] = {0, 0, 0};
  TimeBudget told;
  if (system == "none" && rest.empty()) {
  } else if (system == "absolute" && Counts(rest, 1, v)) {
    told.system_ = System::kAbsolute;
  } else if (system == "byoyomi" && Counts(rest, 3, v) && v[1] > 0 && v[2] > 0) {
    told.system_ = System::kByoYomi;
    told.kgs_byo_yomi_ = true;
    v[2] = 1;  // each period is one move's
  } else if (system == "canadian" && Counts(rest, 3, v) && v[1] > 0 && v[2] > 0) {
    told.system_ = System::kCanadian;
  } else {
    return false;
  }
  told.main_ = v[0];
  told.period_ = v[1];
  told.stones_ = v[2];
  *this = told;
  return true;
}

bool TimeBudget::TimeLeft(std::span<const std::string_view> args) {
  if (args.size() != 3) return false;
  Color color = kEmpty;
  int64_t v[2];
  if (!ParseColor(args[0], &color) || !Counts(args.subspan(1), 2, v)) return false;
  (color == kBlack ? black_ : white_) = Left{true, v[0], v[1]};
  return true;
}

double TimeBudget::OvertimeMove() const {
  if (system_ == System::kByoYomi) return static_cast<double>(period_);
  if (system_ == System::kCanadian) {
    return static_cast<double>(period_) / static_cast<double>(stones_);
  }
  return 0;
}

int TimeBudget::ExpectedMovesLeft(int empty) { return std::max(10, empty / 3); }

std::optional<TimeBudget::Seconds> TimeBudget::ForMove(Color color, int empty) const {
  if (system_ == System::kNone) return std::nullopt;
  Left left = color == kBlack ? black_ : white_;
  if (!left.told) {
    // As the clock starts: in overtime at once when it has no main time.
    left = system_ != System::kAbsolute && main_ == 0 ? Left{true, period_, stones_}
                                                       : Left{true, main_, 0};
  }
  double seconds = 0;
  if (left.stones == 0) {
    seconds = static_cast<double>(left.time) / ExpectedMovesLeft(empty) + kShare * OvertimeMove();
  } else if (kgs_byo_yomi_) {
    seconds = kShare * static_cast<double>(left.time);
  } else {
    seconds = kShare * static_cast<double>(left.time) / static_cast<double>(left.stones);
  }
  return Seconds(seconds);
}

}  // namespace engines::demo
