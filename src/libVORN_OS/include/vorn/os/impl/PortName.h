#pragma once

#include <vorn/os/impl/Address.h>

#include <optional>
#include <string>
#include <string_view>

namespace vorn::os::impl {

/// A port's name as commands give it, perhaps with a carrier in front, as in "tcp+log.in://camera". A plain value.
class PortName {
public:
    explicit PortName(std::string_view text) : text(text) {}

    /// Whether it is the name of a port, rather than of a passing client.
    bool isRooted() const { return text.starts_with('/'); }

    /// An address that holds only the carrier, if one is named, and the registration name.
    Address toAddress() const;

    /// The value of one of the carrier's modifiers, such as "in" for "log" above.
    std::optional<std::string> getCarrierModifier(std::string_view modifier) const;

private:
    std::string_view carrier() const;

    std::string text;
};

} // namespace vorn::os::impl
