// The points of a chart of a value that changes as games end (a score, a
// log-likelihood ratio), kept within a fixed size however long the match.
#ifndef BOTWIRE_MATCH_STATS_CHART_SERIES_H_
#define BOTWIRE_MATCH_STATS_CHART_SERIES_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace botwire::match::stats {

// A series of (x, y) points for a chart, of bounded size however many are
// added: it keeps every stride-th point added, doubling the stride (and
// dropping every other kept point) whenever kMaxPoints are kept, and
// always the last point added, so the chart ends at the current value.
// Memory O(kMaxPoints); Add is O(1) amortised. A plain value; not for
// concurrent change.
class ChartSeries {
 public:
  static constexpr size_t kMaxPoints = 256;  // enough for a chart 760 wide

  // Points are expected in order of x, as games are played.
  void Add(double x, double y);
  // The points to draw, in the order added, the last one included.
  std::vector<std::pair<double, double>> Points() const;
  size_t added() const { return added_; }

 private:
  std::vector<std::pair<double, double>> kept_;  // every stride_-th point added
  uint64_t stride_ = 1;
  uint64_t added_ = 0;
  std::pair<double, double> last_{0, 0};  // valid when added_ > 0
};

}  // namespace botwire::match::stats

#endif  // BOTWIRE_MATCH_STATS_CHART_SERIES_H_
