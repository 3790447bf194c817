#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace vorn::os::impl {

/// Of entries of which a bound keeps at most `most`, the indices of those that go: the ones whose `keys` are lowest,
/// as the handshakes whose peers have sent least or the inputs heard from longest ago. The keys are read from a
/// snapshot, which nothing changes meanwhile: ordering live values that other threads raise would break the sort.
template <typename Keys>
std::vector<std::size_t> oldestBeyond(const Keys& keys, std::size_t most) {
    if (keys.size() <= most) {
        return {};
    }
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto excess = static_cast<std::ptrdiff_t>(keys.size() - most);
    std::ranges::nth_element(order, order.begin() + excess, {}, [&keys](std::size_t index) { return keys[index]; });
    order.resize(static_cast<std::size_t>(excess));
    return order;
}

} // namespace vorn::os::impl
