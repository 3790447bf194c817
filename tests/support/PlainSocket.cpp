/*
 * Wraps the system's socket calls so that sending, receiving and accepting first wait in
 * `waitFor`, which gives up at the deadline and fails the test. A socket with descriptor -1 stands
 * for no connection: sending text on it gives false and receiving gives nothing. The listener
 * keeps its descriptor in a `PlainSocket` as well, which closes it.
 */
#include "support/PlainSocket.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace vorn::test {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int newSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

bool waitFor(int descriptor, short event) {
    // `poll` skips negative descriptors and would sit out the whole deadline.
    if (descriptor < 0) {
        return false;
    }
    pollfd wanted{descriptor, event, 0};
    int ready = 0;
    do {
        ready = poll(&wanted, 1, std::chrono::milliseconds(kDeadline).count());
    } while (ready < 0 && errno == EINTR);
    // A hang-up or an error also counts as ready; the call that follows then reports it.
    EXPECT_EQ(ready, 1) << "a plain socket waited in vain";
    return ready == 1;
}

} // namespace

PlainSocket PlainSocket::connectTo(int port) {
    PlainSocket connection(newSocket());
    const sockaddr_in address = loopback(port);
    EXPECT_EQ(connect(connection.descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << "nothing listens on port " << port;
    return connection;
}

bool PlainSocket::send(std::string_view bytes) const {
    while (!bytes.empty() && waitFor(descriptor, POLLOUT)) {
        // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE. MSG_DONTWAIT
        // sends what fits now, so that a large text cannot block beyond the deadline; EAGAIN leads
        // back to waiting.
        const ssize_t count = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno != EAGAIN) {
            return false;
        }
        bytes.remove_prefix(std::max<ssize_t>(count, 0));
    }
    return bytes.empty();
}

std::string PlainSocket::receive(std::size_t length) const {
    std::string bytes;
    std::array<char, 16384> piece;
    while (bytes.size() < length && waitFor(descriptor, POLLIN)) {
        // The cap keeps later bytes in the socket for the next call. With `npos` as the length,
        // only the end of the stream, an error or the deadline stops the loop.
        const ssize_t count = recv(descriptor, piece.data(), std::min(piece.size(), length - bytes.size()), 0);
        if (count <= 0) {
            break;
        }
        bytes.append(piece.data(), count);
    }
    return bytes;
}

bool PlainSocket::hasHungUp() const {
    pollfd watch{descriptor, POLLIN, 0};
    return poll(&watch, 1, 0) == 1;
}

std::string PlainSocket::receiveThrough(std::string_view ending) const {
    std::string bytes;
    while (!bytes.ends_with(ending)) {
        // Reads single bytes so that nothing after `ending` is taken from the socket.
        const std::string next = receive(1);
        if (next.empty()) {
            break;
        }
        bytes += next;
    }
    return bytes;
}

void PlainSocket::finishSending() const { shutdown(descriptor, SHUT_WR); }

void PlainSocket::close() {
    if (descriptor >= 0) {
        ::close(std::exchange(descriptor, -1));
    }
}

int PlainSocket::getLocalPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool floodUntilDropped(const PlainSocket& socket, std::size_t most) {
    const std::string piece(1 << 20, 'x');
    // Whole pieces of 1,048,576 bytes are sent, so the total may pass `most`: 3,000,000 lets three
    // pieces through.
    for (std::size_t sent = 0; sent < most; sent += piece.size()) {
        if (!socket.send(piece)) {
            return true;
        }
    }
    return false;
}

PlainListener::PlainListener(int port) : socket(newSocket()) {
    const int on = 1;
    // Has to come before `bind`, and lets a port be taken again while old connections on it
    // linger.
    setsockopt(socket.getHandle(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = loopback(port);
    EXPECT_EQ(bind(socket.getHandle(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << "port " << port << " is taken";
    listen(socket.getHandle(), SOMAXCONN);
}

PlainSocket PlainListener::accept() const {
    const int handle = socket.getHandle();
    // Waiting first keeps `accept4` from blocking for good when nobody connects.
    return PlainSocket(waitFor(handle, POLLIN) ? accept4(handle, nullptr, nullptr, SOCK_CLOEXEC) : -1);
}

} // namespace vorn::test
