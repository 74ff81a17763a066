// The quantiles the benchmarks print (median, 99th percentile) of their measured times.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace hw::bench {

// The `q`-quantile (0 to 1) of `values`: the measured value nearest to position q * (n - 1) of
// the sorted values, so that the figure is one that was measured. Throws std::invalid_argument
// when there are none.
inline double Quantile(std::vector<double> values, double q) {
  if (values.empty()) throw std::invalid_argument("quantile of no values");
  std::sort(values.begin(), values.end());
  const auto i = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(i, values.size() - 1)];
}

}  // namespace hw::bench
