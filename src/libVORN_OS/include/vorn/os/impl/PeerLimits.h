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
/// The opening of a connection: the connection itself, the carrier's header and the answer to it.
constexpr auto kHandshake = 3s;
/// An administrative command's answer, for which the port may first make a name request and a handshake of its own.
constexpr auto kAdminReply = kNameRequest + kHandshake + 4s;

// Bounds: the most that one read from a peer may take.

// Connectionless inputs: a sender that falls silent is never seen to leave.

} // namespace vorn::os::impl::peer
