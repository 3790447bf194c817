#pragma once

#include <vorn/os/impl/Address.h>
#include <vorn/os/impl/InputStream.h>
#include <vorn/os/impl/OutputStream.h>

#include <vorn/os/Clock.h>

#include <cstdint>
#include <optional>

namespace vorn::os::impl {

/// Both directions of a connection, and the addresses of its ends.
class TwoWayStream {
public:
    /// What has come from the peer: how many bytes, and when the last of them did. None before the first.
    struct Heard {
        std::uint64_t bytes = 0;
        std::optional<Clock::TimePoint> last;
    };

    virtual ~TwoWayStream() = default;

    virtual InputStream& getInputStream() = 0;
    virtual OutputStream& getOutputStream() = 0;
    virtual const Address& getLocalAddress() const = 0;
    virtual const Address& getRemoteAddress() const = 0;

    virtual bool isOk() const = 0;
    /// For a look from another thread while one reads. A stream that does not keep count has heard nothing.
    virtual Heard getHeard() const { return {}; }
    /// Closes both directions.
    virtual void close() = 0;

    // For streams that frame messages themselves: forget a half-read one, and mark where one starts and ends.
    virtual void reset() {}
    virtual void beginPacket() {}
    virtual void endPacket() {}
};

} // namespace vorn::os::impl
