#pragma once

#include <vorn/os/impl/Address.h>

#include <string>
#include <string_view>

namespace vorn::os::impl {

/// Something that answers name-service requests.
class NameServerStub {
public:
    virtual ~NameServerStub() = default;

    /// Carries out one request line, such as "NAME_SERVER query /a", that came from `remote`. Gives the reply, which
    /// is empty when the command is unknown.
    virtual std::string apply(std::string_view text, const Address& remote) = 0;
};

} // namespace vorn::os::impl
