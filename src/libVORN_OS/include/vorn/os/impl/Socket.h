#pragma once

#include <vorn/os/impl/Address.h>

#include <chrono>
#include <mutex>
#include <string_view>

namespace vorn::os::impl {

/// Owns the descriptor of an IPv4 socket, which child processes do not inherit. One thread opens, uses and closes
/// it; any thread may call `shutDown`, `offer` and `setOption` at any time.
class Socket {
public:
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }

    /// Makes a socket of a type such as `SOCK_STREAM`, with address reuse.
    bool open(int type);
    /// Chooses the local end. With port 0 the system picks a number that no other socket has.
    bool bind(const Address& local);
    template <typename Setting>
    bool setOption(int level, int option, const Setting& value) {
        return setOptionBytes(level, option, &value, sizeof value);
    }
    /// Takes a descriptor over; a negative one leaves the socket closed and gives false.
    bool adopt(int descriptor);
    void close();

    /// Wakes whoever is blocked on the socket and fails their later calls. The descriptor stays open, so that its
    /// number cannot pass to another file under their feet.
    void shutDown();
    /// Sends a few bytes if that takes no waiting.
    void offer(std::string_view block);

    /// Waits for bytes, a connection to accept or the peer's end. Gives false when none comes in that time.
    bool awaitInput(std::chrono::milliseconds limit) const;
    /// Whether the peer has closed the connection, or died.
    bool hasPeerLeft() const;

    /// Negative while the socket is closed.
    int getHandle() const { return handle; }
    // Each is invalid when the socket has no such end.
    Address getLocalAddress() const;
    Address getRemoteAddress() const;

private:
    bool setOptionBytes(int level, int option, const void* value, int length) const;

    /// Keeps `handle` from changing while another thread uses it.
    mutable std::mutex handleMutex;
    int handle = -1;
};

} // namespace vorn::os::impl
