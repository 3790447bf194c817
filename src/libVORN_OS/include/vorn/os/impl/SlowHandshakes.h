#pragma once

#include <vorn/os/Clock.h>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace vorn::os::impl {

/// Of the incoming connections whose handshakes began at `begun`, those to close at `now` so that no more than
/// `peer::kMostSlowHandshakes` of them have taken longer than `peer::kSlowHandshake`: the indices of those that have
/// waited longest.
std::vector<std::size_t> slowHandshakesToClose(std::span<const Clock::TimePoint> begun, Clock::TimePoint now);

/// When the next of these handshakes that is not yet slow becomes slow; none when all are.
std::optional<Clock::TimePoint> nextSlowHandshake(std::span<const Clock::TimePoint> begun, Clock::TimePoint now);

} // namespace vorn::os::impl
