#pragma once

#include <vorn/os/impl/Address.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vorn::test {

/// A TCP connection that owes nothing to the library, for checking the bytes on the wire and for playing a peer that
/// misbehaves. Every wait ends at the deadline, which fails the test.
class PlainSocket {
public:
    /// Connects to a port of this machine. Failing to fails the test.
    static PlainSocket connectTo(int port);

    explicit PlainSocket(int descriptor = -1) : descriptor(descriptor) {}
    PlainSocket(PlainSocket&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}
    PlainSocket& operator=(PlainSocket&& other) noexcept {
        std::swap(descriptor, other.descriptor);
        return *this;
    }
    ~PlainSocket() { close(); }

    /// Gives false when the peer has gone.
    bool send(std::string_view bytes) const;
    /// Exactly `length` bytes, or fewer when the peer closes first.
    std::string receive(std::size_t length) const;
    /// All bytes up to and including `ending`, or fewer when the peer closes first.
    std::string receiveThrough(std::string_view ending) const;
    /// All bytes until the peer closes.
    std::string receiveAll() const { return receive(std::string::npos); }

    /// Whether the peer has closed the connection or sent something, without waiting.
    bool hasHungUp() const;
    /// Lets the peer read to the end, while this side can still receive.
    void finishSending() const;
    void close();

    int getHandle() const { return descriptor; }
    int getLocalPort() const;

private:
    int descriptor;
};

/// Sends bytes without a line break, as a peer that never ends its line does, until the other end drops the
/// connection. Gives false when the other end has taken `most` bytes without dropping it.
bool floodUntilDropped(const PlainSocket& socket, std::size_t most);

/// Listens on the loopback interface.
class PlainListener {
public:
    /// With port 0 the system chooses.
    explicit PlainListener(int port = 0);

    PlainSocket accept() const;
    int getPort() const { return socket.getLocalPort(); }
    os::impl::Address getAddress() const { return {"127.0.0.1", getPort()}; }

private:
    PlainSocket socket;
};

} // namespace vorn::test
