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
/// Removing a batch of connections: the messages under way have this long to come to their end, and the peers, from
/// the same start, this long to be told (`Patience`).
constexpr auto kMessageEnd = 1s;
constexpr auto kRemoval = 2s;

// Deadlines of an incoming connection's handshake.

/// The first eight bytes of a connection, and the rest of the handshake of a carrier that a person may type: the
/// "CONNECT" line, the head of an HTTP request.
constexpr auto kTypedHandshake = 60s;
/// The rest of a binary carrier's handshake, which a program sends at once, apart from the name requests that its
/// sender makes on the way (`Carrier::getNameRequestsInHeader`). The sending side waits as long for the answer.
constexpr auto headerDeadline(int nameRequests) { return kHandshake + nameRequests * kNameRequest; }
/// The most name requests that a carrier's sender makes in its handshake: those of "mcast".
constexpr int kMostNameRequestsInHeader = 2;
/// An administrative command's answer. The longest to come is that of a request to connect: the port asks the name
/// server, removes its output to the same port and opens one of its own over any carrier, the connection and then
/// the header; and it has a second for its own work.
constexpr auto kAdminReply = kNameRequest + kRemoval + kHandshake + headerDeadline(kMostNameRequestsInHeader) + 1s;
/// Each stretch of the form that a browser posts to a port's page, which it sends at once. A form that keeps coming
/// may take its time.
constexpr auto kFormStretchDeadline = kHandshake;
constexpr std::size_t kFormStretch = 1024;

// Incoming connections that have not finished their handshake.

/// A handshake that has taken this long counts toward the cap below, unless it has chosen a carrier whose sender asks
/// its name server on the way: that one counts once it has taken longer than its `headerDeadline`, so that a sender
/// which waits on a slow name server within its deadline is never closed for the cap. Healthy clients, even in a burst
/// of hundreds, take less, so no connection younger than this is ever closed for the cap.
constexpr auto kSlowHandshake = 1s;
/// The most connections of a port whose handshakes count toward the cap. Beyond it, those whose peers have sent least
/// are closed, and of those the ones silent longest first.
constexpr std::size_t kMostSlowHandshakes = 32;

// Bounds: the most that one read from a peer may take, on the side that accepted as on the side that connected.

/// One line of a protocol: a text connection's first line, an HTTP request or header line, a name-server request; and
/// the first line that comes back on a connection that this side opened: a greeting, the status line of a page.
constexpr std::size_t kMaxProtocolLine = 64 * 1024;
/// The text of one message on a text connection, its command line and all its lines together; and what comes back on
/// a connection that this side opened: a reply, and apart from it the acknowledgement that follows, which may drain the
/// lines of a reply that nobody read; a port's description; a name server's answer.
constexpr std::size_t kMaxTextMessage = 32 * 1024 * 1024;
/// The data of a form that a browser posts to a port's page.
constexpr std::size_t kMaxFormBody = 8 * 1024 * 1024;

// Connectionless inputs: a sender that falls silent is never seen to leave.

/// The most inputs of connectionless carriers that a port keeps. Beyond it, the one silent longest of those that never
/// delivered a message is dropped, and only when there are none, the one silent longest of all; the one arriving counts
/// as one that delivered, having had no chance to, so that senders that delivered and then left without a word make
/// room for new ones. A sender that has delivered thus gives way only when every other input has delivered too or is
/// the one arriving: beside a bound full of senders that delivered, a new one that then says nothing pushes out the one
/// heard from longest ago, and is itself the first to go when the next one arrives.
constexpr std::size_t kMostConnectionlessInputs = 200;

} // namespace vorn::os::impl::peer
