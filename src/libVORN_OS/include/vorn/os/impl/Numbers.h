#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace vorn::os::impl {

/// Truncates toward zero, as a cast does, but clamps to the range and gives 0 for what is not a number.
template <std::integral Integer>
constexpr Integer saturate(double value) {
    using Limits = std::numeric_limits<Integer>;
    if (value >= static_cast<double>(Limits::max())) {
        return Limits::max();
    }
    if (value <= static_cast<double>(Limits::min())) {
        return Limits::min();
    }
    return std::isnan(value) ? 0 : static_cast<Integer>(value);
}

} // namespace vorn::os::impl
