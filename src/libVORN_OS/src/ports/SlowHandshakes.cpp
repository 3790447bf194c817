#include <vorn/os/impl/SlowHandshakes.h>

#include "OldestBeyond.h"

#include <vorn/os/impl/PeerLimits.h>

#include <algorithm>

namespace vorn::os::impl {

std::vector<std::size_t> slowHandshakesToClose(std::span<const Clock::TimePoint> begun, Clock::TimePoint now) {
    const auto slow = static_cast<std::size_t>(
        std::ranges::count_if(begun, [now](Clock::TimePoint start) { return now - start >= peer::kSlowHandshake; }));
    if (slow <= peer::kMostSlowHandshakes) {
        return {};
    }
    // Those begun first are the slow ones, so the oldest beyond the cap are found among them all.
    return oldestBeyond(begun, begun.size() - (slow - peer::kMostSlowHandshakes));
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
