#pragma once

#include <vorn/os/impl/Address.h>

#include <ace/INET_Addr.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace vorn::os::impl {

/// As the host of a local end, stands for every interface.
constexpr const char* kAnyInterface = "0.0.0.0";

/// The system's form of an address; none for an unknown host or an impossible port number. "localhost" is always
/// the loopback interface, also on a machine whose hosts file is missing, and is never asked of a name server.
inline std::optional<sockaddr_in> resolve(const Address& address) {
    const char* host = address.getName() == "localhost" ? "127.0.0.1" : address.getName().c_str();
    ACE_INET_Addr resolved;
    if (!std::in_range<std::uint16_t>(address.getPort()) ||
        resolved.set(static_cast<std::uint16_t>(address.getPort()), host, 1, AF_INET) != 0) {
        return std::nullopt;
    }
    return *static_cast<const sockaddr_in*>(resolved.get_addr());
}

} // namespace vorn::os::impl
