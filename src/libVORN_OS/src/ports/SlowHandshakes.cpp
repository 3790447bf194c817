#include <vorn/os/impl/SlowHandshakes.h>

#include "OldestBeyond.h"

#include <vorn/os/impl/PeerLimits.h>

#include <utility>

namespace vorn::os::impl {

std::vector<std::size_t> slowHandshakesToClose(std::span<const PendingHandshake> pending, Clock::TimePoint now) {
    std::vector<std::size_t> slow;
    std::vector<std::pair<std::uint64_t, Clock::TimePoint>> keys;
    for (std::size_t index = 0; index < pending.size(); ++index) {
        if (now >= pending[index].slowFrom) {
            slow.push_back(index);
            keys.emplace_back(pending[index].received, pending[index].lastHeard);
        }
    }
    std::vector<std::size_t> closed = oldestBeyond(keys, peer::kMostSlowHandshakes);
    for (std::size_t& index : closed) {
        index = slow[index];
    }
    return closed;
}

std::optional<Clock::TimePoint> nextSlowHandshake(std::span<const PendingHandshake> pending, Clock::TimePoint now) {
    std::optional<Clock::TimePoint> next;
    for (const PendingHandshake& each : pending) {
        if (each.slowFrom > now && (!next || each.slowFrom < *next)) {
            next = each.slowFrom;
        }
    }
    return next;
}

} // namespace vorn::os::impl
