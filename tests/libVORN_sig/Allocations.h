#pragma once

#include <cstddef>

namespace vorn::test {

/// All that the calling thread has asked of `new` so far.
std::size_t bytesAllocated();

template <typename Action>
std::size_t bytesAllocatedBy(Action action) {
    const std::size_t before = bytesAllocated();
    action();
    return bytesAllocated() - before;
}

} // namespace vorn::test
