/*
 * Listens on a TCP port of every interface and hands each accepted descriptor to a Socket.
 * `useMutex` is held during system calls on the listening socket, so `close` must first wake
 * whoever waits in one before it can take the mutex.
 */
#include <vorn/os/impl/SocketAcceptor.h>

#include <vorn/os/Lock.h>

#include <ace/INET_Addr.h>
#include <ace/OS_NS_sys_socket.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

namespace vorn::os::impl {

bool SocketAcceptor::open(int port) {
    if (!std::in_range<std::uint16_t>(port)) {
        return false;
    }
    constexpr int kLargestBacklog = std::numeric_limits<int>::max(); // The system cuts it down to its own limit.
    const ACE_INET_Addr anywhere(static_cast<std::uint16_t>(port), static_cast<ACE_UINT32>(INADDR_ANY));
    const Lock lock(useMutex);
    listening =
        socket.open(SOCK_STREAM) &&
        ACE_OS::bind(socket.getHandle(), static_cast<sockaddr*>(anywhere.get_addr()), anywhere.get_size()) == 0 &&
        ACE_OS::listen(socket.getHandle(), kLargestBacklog) == 0;
    if (!listening) {
        socket.close();
    }
    return listening;
}

void SocketAcceptor::close() {
    // The order matters: clearing the flag stops new rounds, shutting down ends a wait under way,
    // and only then does the mutex come free for closing.
    listening = false;
    socket.shutDown();
    const Lock lock(useMutex);
    socket.close();
}

bool SocketAcceptor::awaitConnection(std::chrono::milliseconds limit) {
    const Lock lock(useMutex);
    // True when no longer listening, so that a caller goes on to `accept` and learns of the end
    // there.
    return !listening || socket.awaitInput(limit);
}

bool SocketAcceptor::accept(Socket& connection) {
    while (listening) {
        const Lock lock(useMutex);
        // ACE's accept cannot mark the new descriptor before another thread starts a child process.
        const int descriptor = accept4(socket.getHandle(), nullptr, nullptr, SOCK_CLOEXEC);
        const int error = descriptor >= 0 ? 0 : errno;
        shortage = error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM ? error : 0;
        // A signal or a connection dropped while queued is no reason to give up; other errors
        // adopt -1 and return false.
        if (descriptor >= 0 || (error != EINTR && error != ECONNABORTED)) {
            return connection.adopt(descriptor);
        }
    }
    return false;
}

} // namespace vorn::os::impl
