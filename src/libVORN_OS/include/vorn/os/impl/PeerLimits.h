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

/// One line of a protocol: a text connection's first line, an HTTP request or header line, a name-server request.
constexpr std::size_t kMaxProtocolLine = 64 * 1024;
/// The text of one message on a text connection, its command line and all its lines together.
constexpr std::size_t kMaxTextMessage = 32 * 1024 * 1024;
/// The data of a form that a browser posts to a port's page.
constexpr std::size_t kMaxFormBody = 8 * 1024 * 1024;

// Connectionless inputs: a sender that falls silent is never seen to leave.

/// The most inputs of connectionless carriers that a port keeps; beyond it, the one silent longest is dropped.
constexpr std::size_t kMostConnectionlessInputs = 200;

} // namespace vorn::os::impl::peer
