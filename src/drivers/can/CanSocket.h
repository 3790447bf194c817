#pragma once

#include <vorn/dev/impl/CanAccess.h>

#include <ace/os_include/os_stddef.h>

namespace vorn::dev::can {

/// Owns a file descriptor.
class Descriptor {
public:
    Descriptor() = default;
    ~Descriptor() { reset(ACE_INVALID_HANDLE); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    ACE_HANDLE get() const { return handle; }
    /// Gives whether the new one is valid.
    bool reset(ACE_HANDLE newHandle);

private:
    ACE_HANDLE handle = ACE_INVALID_HANDLE;
};

/// The present `errno`.
CanResult systemError();

/// Connects a non-blocking socket to a net. Whichever kind the net is, each packet is one `struct can_frame`.
CanResult connectToNet(int net, Descriptor& socket);

} // namespace vorn::dev::can
