#include "botwire/match/stats/chart_series.h"

namespace botwire::match::stats {

void ChartSeries::Add(double x, double y) {
  if (added_ % stride_ == 0) {
    kept_.emplace_back(x, y);
    if (kept_.size() >= kMaxPoints) {
      // Keep the points at multiples of the doubled stride: the even ones.
      size_t out = 0;
      for (size_t i = 0; i < kept_.size(); i += 2) kept_[out++] = kept_[i];
      kept_.resize(out);
      stride_ *= 2;
    }
  }
  ++added_;
  last_ = {x, y};
}

std::vector<std::pair<double, double>> ChartSeries::Points() const {
  std::vector<std::pair<double, double>> points = kept_;
  if (added_ > 0 && (points.empty() || points.back() != last_)) points.push_back(last_);
  return points;
}

}  // namespace botwire::match::stats
