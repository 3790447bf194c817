#pragma once

#include <vorn/os/impl/Address.h>
#include <vorn/os/impl/PropertyRecord.h>

#include <map>
#include <string>
#include <string_view>

namespace vorn::os::impl {

/// What the name server knows of one port name. A plain value.
struct NameRecord {
    /// Invalid while the name has only properties.
    Address address;
    /// The server chose the port number, and gets it back.
    bool reusablePort = false;
    /// The server chose the host, which is a multicast group, and gets it back.
    bool reusableIp = false;
    std::map<std::string, PropertyRecord, std::less<>> properties;

    /// A key that was never set has no values.
    const PropertyRecord& getProperty(std::string_view key) const {
        static const PropertyRecord none;
        const auto property = properties.find(key);
        return property == properties.end() ? none : property->second;
    }

    std::string getPropertyText(std::string_view key) const { return getProperty(key).toString(); }
    bool hasPropertyValue(std::string_view key, std::string_view value) const { return getProperty(key).check(value); }
    std::string matchPropertyValues(std::string_view key, std::string_view prefix) const {
        return getProperty(key).match(prefix);
    }
};

} // namespace vorn::os::impl
