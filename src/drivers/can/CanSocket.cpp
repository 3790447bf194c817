/*
 * Opens the socket behind a net, which is either a SocketCAN interface or a Unix socket in a
 * folder, as an environment variable decides. Both ways fill the caller's `Descriptor`, which owns
 * the handle even when a later step fails. Most failures go through `systemError`, which reads
 * `errno` and so has to run straight after the failing call.
 */
#include "CanSocket.h"

#include <vorn/os/Environment.h>
#include <vorn/os/impl/Text.h>

#include <ace/OS_NS_stropts.h>
#include <ace/OS_NS_sys_socket.h>
#include <ace/OS_NS_unistd.h>

#include <linux/can.h>
#include <net/if.h>
#include <sys/un.h>

#include <cerrno>

namespace vorn::dev::can {
namespace {

// Non-blocking, so that a reader can empty the socket until `EAGAIN` without getting stuck while
// it holds a lock.
constexpr int kSocketFlags = SOCK_NONBLOCK | SOCK_CLOEXEC;

CanResult connectToPath(const std::string& path, Descriptor& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte must remain for the terminating zero, which the zeroed address supplies. With the
    // 108 bytes of Linux, a path may have 107 characters.
    if (path.size() >= sizeof address.sun_path) {
        return CanResult{ENAMETOOLONG};
    }
    path.copy(address.sun_path, path.size());
    const bool ok = socket.reset(ACE_OS::socket(AF_UNIX, SOCK_SEQPACKET | kSocketFlags, 0)) &&
                    ACE_OS::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    return ok ? CAN_SUCCESS : systemError();
}

CanResult bindToInterface(const std::string& name, Descriptor& socket) {
    ifreq request{};
    name.copy(request.ifr_name, sizeof request.ifr_name - 1);
    if (!socket.reset(ACE_OS::socket(PF_CAN, SOCK_RAW | kSocketFlags, CAN_RAW)) ||
        ACE_OS::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0) {
        return systemError();
    }
    // Binding to an interface that is down would succeed, and fail only the first read or write.
    if ((request.ifr_flags & IFF_UP) == 0) {
        return CanResult{ENETDOWN};
    }
    // The index shares a union with the flags, so this call overwrites them. They have to be
    // tested first.
    if (ACE_OS::ioctl(socket.get(), SIOCGIFINDEX, &request) != 0) {
        return systemError();
    }
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = request.ifr_ifindex;
    const bool ok = ACE_OS::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    return ok ? CAN_SUCCESS : systemError();
}

} // namespace

// Closes the descriptor held so far before taking the new one. Given `ACE_INVALID_HANDLE`, it only
// closes.
bool Descriptor::reset(ACE_HANDLE newHandle) {
    if (handle != ACE_INVALID_HANDLE) {
        ACE_OS::close(handle);
    }
    handle = newHandle;
    return handle != ACE_INVALID_HANDLE;
}

CanResult systemError() { return static_cast<CanResult>(errno); }

CanResult connectToNet(int net, Descriptor& socket) {
    const std::string name = os::impl::concat("can", net);
    const std::string folder = os::getEnvironmentVariable("VORN_CAN_DIR");
    return folder.empty() ? bindToInterface(name, socket) : connectToPath(os::impl::concat(folder, '/', name), socket);
}

} // namespace vorn::dev::can
