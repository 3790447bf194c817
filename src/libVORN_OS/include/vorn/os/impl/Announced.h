#pragma once

#include <vorn/os/ConnectionReader.h>

#include <algorithm>
#include <cstddef>

namespace vorn::os::impl {

/// Fills a string or a vector with `count` items, a number that the sender announced and may have lied about.
/// The container grows only in step with the bytes that really arrive. A negative count fails.
template <typename Container>
bool expectAnnounced(ConnectionReader& reader, std::ptrdiff_t count, Container& items) {
    constexpr std::size_t kItemSize = sizeof(typename Container::value_type);
    constexpr std::size_t kFirstStep = 65536 / kItemSize + 1;
    if (count < 0) {
        return false;
    }
    const auto total = static_cast<std::size_t>(count);
    std::size_t done = 0;
    do {
        const std::size_t next = std::min(total, std::max({kFirstStep, 2 * done, items.capacity()}));
        items.resize(next);
        if (!reader.expectBlock(items.data() + done, static_cast<std::ptrdiff_t>((next - done) * kItemSize))) {
            return false;
        }
        done = next;
    } while (done < total);
    return true;
}

} // namespace vorn::os::impl
