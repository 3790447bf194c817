#include <vorn/os/impl/SlowHandshakes.h>

#include <vorn/os/impl/PeerLimits.h>

#include <algorithm>
#include <numeric>

namespace vorn::os::impl {

std::vector<std::size_t> slowHandshakesToClose(std::span<const Clock::TimePoint> begun, Clock::TimePoint now) {
    std::vector<std::size_t> slow(begun.size());
    std::iota(slow.begin(), slow.end(), 0);
    std::erase_if(slow, [&](std::size_t index) { return now - begun[index] < peer::kSlowHandshake; });
    if (slow.size() <= peer::kMostSlowHandshakes) {
        return {};
    }
    const auto excess = static_cast<std::ptrdiff_t>(slow.size() - peer::kMostSlowHandshakes);
    std::ranges::nth_element(slow, slow.begin() + excess, {}, [&](std::size_t index) { return begun[index]; });
    slow.resize(static_cast<std::size_t>(excess));
    return slow;
}

std::optional<Clock::TimePoint> nextSlowHandshake(std::span<const Clock::TimePoint> begun, Clock::TimePoint now) {
    std::optional<Clock::TimePoint> next;
    for (const Clock::TimePoint start : begun) {
        if (const Clock::TimePoint slowFrom = start + peer::kSlowHandshake;
            slowFrom > now && (!next || slowFrom < *next)) {
            next = slowFrom;
        }
    }
    return next;
}

} // namespace vorn::os::impl
