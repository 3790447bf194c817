#pragma once

#include <vorn/os/impl/Carrier.h>
#include <vorn/os/impl/Face.h>

#include <memory>
#include <string_view>

namespace vorn::os::impl {

/// The registry of carriers, and the way to listen and to connect. Each call gives null when it fails.
/// Any thread may call it.
class Carriers {
public:
    /// A new carrier by its name. Modifiers, as in "tcp+log.in", are ignored.
    static std::unique_ptr<Carrier> chooseCarrier(std::string_view name);
    /// A new carrier for a connection that began with these eight bytes.
    static std::unique_ptr<Carrier> chooseCarrierByHeader(std::string_view header);

    static std::unique_ptr<Face> listen(const Address& address);
    /// A TCP connection, which is yet to be opened on a route.
    static std::unique_ptr<OutputProtocol> connect(const Address& address);
};

} // namespace vorn::os::impl
