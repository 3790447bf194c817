/*
 * Owns one IPv4 socket descriptor and offers the system calls made on it. Every change of
 * descriptor goes through `adopt`, which closes the old one; closing is adopting -1. The mutex
 * keeps `shutDown`, `offer` and option calls from hitting a number that was closed meanwhile and
 * given to something else. Binding, polling and address queries do not hold it, so their callers
 * must keep the descriptor in place.
 */
#include <vorn/os/impl/Socket.h>

#include "Resolve.h"

#include <vorn/os/Lock.h>

#include <ace/INET_Addr.h>
#include <ace/OS_NS_sys_socket.h>
#include <poll.h>

#include <array>

namespace vorn::os::impl {
namespace {

// Gives a default address if the system has none to tell, as for the peer of an unconnected
// socket.
Address addressOf(int handle, int (*ask)(ACE_HANDLE, sockaddr*, int*)) {
    sockaddr_in end{};
    int length = sizeof end;
    if (ask(handle, reinterpret_cast<sockaddr*>(&end), &length) != 0) {
        return {};
    }
    const ACE_INET_Addr address(&end, length);
    std::array<char, INET_ADDRSTRLEN> host{};
    address.get_host_addr(host.data(), host.size());
    return {host.data(), address.get_port_number()};
}

} // namespace

bool Socket::open(int type) {
    return adopt(ACE_OS::socket(AF_INET, type | SOCK_CLOEXEC, 0)) && setOption(SOL_SOCKET, SO_REUSEADDR, 1);
}

bool Socket::bind(const Address& local) {
    std::optional<sockaddr_in> end = resolve(local);
    // With address reuse, the system would also pick among the numbers of other sockets that allow it.
    return end && (local.getPort() != 0 || setOption(SOL_SOCKET, SO_REUSEADDR, 0)) &&
           ACE_OS::bind(handle, reinterpret_cast<sockaddr*>(&*end), sizeof *end) == 0;
}

bool Socket::setOptionBytes(int level, int option, const void* value, int length) const {
    const Lock lock(handleMutex);
    return ACE_OS::setsockopt(handle, level, option, static_cast<const char*>(value), length) == 0;
}

bool Socket::adopt(int descriptor) {
    const Lock lock(handleMutex);
    if (handle >= 0) {
        ACE_OS::closesocket(handle);
    }
    handle = descriptor;
    return handle >= 0;
}

void Socket::close() { adopt(-1); }

// Ends the traffic but keeps the descriptor, so a thread blocked on it wakes up while the number
// stays taken.
void Socket::shutDown() {
    const Lock lock(handleMutex);
    if (handle >= 0) {
        ACE_OS::shutdown(handle, SHUT_RDWR);
    }
}

void Socket::offer(std::string_view block) {
    const Lock lock(handleMutex);
    if (handle >= 0) {
        // Neither waits nor reports: if the send queue is full, some or all of the block is
        // dropped.
        ACE_OS::send(handle, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
}

bool Socket::awaitInput(std::chrono::milliseconds limit) const {
    pollfd watch{handle, POLLIN, 0};
    // Also true on a hang-up or error, which poll reports unasked. A negative limit waits without
    // end.
    return poll(&watch, 1, static_cast<int>(limit.count())) > 0;
}

bool Socket::hasPeerLeft() const {
    pollfd watch{handle, POLLRDHUP, 0};
    return poll(&watch, 1, 0) > 0;
}

Address Socket::getLocalAddress() const { return addressOf(handle, ACE_OS::getsockname); }

Address Socket::getRemoteAddress() const { return addressOf(handle, ACE_OS::getpeername); }

} // namespace vorn::os::impl
