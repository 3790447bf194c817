#pragma once

#include <chrono>
#include <cstddef>

/// How long the library waits on a peer, and how much it takes from one, in one place. A peer that is silent,
/// stopped or endless meets these; a healthy one never does.
namespace vorn::os::impl::peer {

using namespace std::chrono_literals;

// Deadlines: waits for a peer's protocol answer.

/// A request to the name server: the connection, the request and the last line of its answer.
constexpr auto kNameRequest = 3s;
/// Each of the two steps of opening a connection: the connection itself, then the carrier's header and its answer.
constexpr auto kHandshake = 3s;
/// An administrative command's answer, which may wait for a name request and an opening of the port's own.
constexpr auto kAdminReply = kNameRequest + 2 * kHandshake + 1s;

// Bounds: the most that one read from a peer may take.

// Connectionless inputs: a sender that falls silent is never seen to leave.

} // namespace vorn::os::impl::peer
