#pragma once

#include <vorn/os/impl/Address.h>

#include <ace/INET_Addr.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace vorn::os::impl {

/// As the host of a local end, stands for every interface.
constexpr const char* kAnyInterface = "0.0.0.0";

/// The system's form of an address; none for an unknown host or an impossible port number.
inline std::optional<sockaddr_in> resolve(const Address& address) {
    ACE_INET_Addr resolved;
    if (!std::in_range<std::uint16_t>(address.getPort()) ||
        resolved.set(static_cast<std::uint16_t>(address.getPort()), address.getName().c_str(), 1, AF_INET) != 0) {
        return std::nullopt;
    }
    return *static_cast<const sockaddr_in*>(resolved.get_addr());
}

} // namespace vorn::os::impl
