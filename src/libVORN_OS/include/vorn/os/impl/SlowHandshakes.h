#pragma once

#include <vorn/os/Clock.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorn::os::impl {

/// An incoming connection whose handshake goes on, as the cap on slow handshakes sees it.
struct PendingHandshake {
    Clock::TimePoint begun;
    /// From when it counts toward the cap: `peer::kSlowHandshake` after it began, or, once it has chosen a carrier
    /// whose sender asks its name server on the way, when it has taken longer than that carrier's handshake may.
    Clock::TimePoint slowFrom;
    /// The bytes that its peer has sent, and when the last of them came (when it began, if none has).
    std::uint64_t received = 0;
    Clock::TimePoint lastHeard;
};

/// Of these handshakes, those to close at `now` so that no more than `peer::kMostSlowHandshakes` of those that count
/// toward the cap are left: among these, the indices of those whose peers have sent least, and of those the ones silent
/// longest.
std::vector<std::size_t> slowHandshakesToClose(std::span<const PendingHandshake> pending, Clock::TimePoint now);

/// When the next of these handshakes that does not count yet begins to; none when all do.
std::optional<Clock::TimePoint> nextSlowHandshake(std::span<const PendingHandshake> pending, Clock::TimePoint now);

} // namespace vorn::os::impl
