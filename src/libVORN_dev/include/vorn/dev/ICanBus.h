#pragma once

#include <vorn/dev/CanBuffer.h>

namespace vorn::dev {

/// A CAN bus. Only frames whose identifiers have been added to the receive filter are read.
class ICanBus {
public:
    virtual ~ICanBus() = default;

    /// The rate is the device's code for it; 0 is 1 Mbit/s.
    virtual bool canSetBaudRate(unsigned int rate) = 0;
    virtual bool canGetBaudRate(unsigned int* rate) = 0;
    virtual bool canIdAdd(unsigned int id) = 0;
    virtual bool canIdDelete(unsigned int id) = 0;
    /// Reads up to `size` of the queued frames. With `wait`, waits for the first up to the receive time-out.
    /// Finding none is no failure.
    virtual bool canRead(CanBuffer& messages, unsigned int size, unsigned int* read, bool wait = false) = 0;
    /// Sends the first `size` frames.
    virtual bool canWrite(const CanBuffer& messages, unsigned int size, unsigned int* sent, bool wait = false) = 0;
};

} // namespace vorn::dev
