#pragma once
// Helpers the benchmarks share.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace larkwell::bench {

// The median of a run's timings (the upper one of an even count); 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

}  // namespace larkwell::bench
