#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kv::bench {

// The median of the measurements (0 for none).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace kv::bench
