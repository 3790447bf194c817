#pragma once

#include <vorn/os/impl/Address.h>
#include <vorn/os/impl/InputStream.h>
#include <vorn/os/impl/OutputStream.h>

namespace vorn::os::impl {

/// Both directions of a connection, and the addresses of its ends.
class TwoWayStream {
public:
    virtual ~TwoWayStream() = default;

    virtual InputStream& getInputStream() = 0;
    virtual OutputStream& getOutputStream() = 0;
    virtual const Address& getLocalAddress() const = 0;
    virtual const Address& getRemoteAddress() const = 0;

    virtual bool isOk() const = 0;
    /// Closes both directions.
    virtual void close() = 0;

    // For streams that frame messages themselves: forget a half-read one, and mark where one starts and ends.
    virtual void reset() {}
    virtual void beginPacket() {}
    virtual void endPacket() {}
};

} // namespace vorn::os::impl
