#pragma once

#include <vorn/os/impl/Socket.h>

#include <atomic>
#include <mutex>

namespace vorn::os::impl {

/// A listening TCP socket. One thread accepts; any thread may close it, which wakes that one.
class SocketAcceptor {
public:
    /// Listens on every interface. With port 0 the system chooses.
    bool open(int port);
    void close();

    /// Waits for a connection and puts it in `connection`.
    bool accept(Socket& connection);
    /// Whether the last `accept` failed for want of descriptors or memory, which it would again until some are freed;
    /// the connection then waits in the queue. The number of the error, or 0.
    int getShortage() const { return shortage; }

    /// Waits until `accept` would not. Gives false when the time passes first.
    bool awaitConnection(std::chrono::milliseconds limit);

    Address getLocalAddress() const { return socket.getLocalAddress(); }

private:
    Socket socket;
    std::atomic<bool> listening = false;
    int shortage = 0;
    /// Held while the descriptor is in use.
    std::mutex useMutex;
};

} // namespace vorn::os::impl
