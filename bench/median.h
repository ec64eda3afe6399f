#pragma once
// The one statistic the benchmark tools report: the median of a set of figures.

#include <algorithm>
#include <vector>

namespace volsum::bench {

/// The middle figure (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace volsum::bench
