#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vorn::os::impl {

/// The names of a connection's sending port, receiving port and carrier. A plain value.
class Route {
public:
    Route() = default;
    Route(std::string fromName, std::string toName, std::string carrierName)
        : fromName(std::move(fromName)), toName(std::move(toName)), carrierName(std::move(carrierName)) {}

    // Each gives a changed copy.
    [[nodiscard]] Route addFromName(std::string_view name) const { return {std::string(name), toName, carrierName}; }
    [[nodiscard]] Route addToName(std::string_view name) const { return {fromName, std::string(name), carrierName}; }
    [[nodiscard]] Route addCarrierName(std::string_view name) const { return {fromName, toName, std::string(name)}; }

    const std::string& getFromName() const { return fromName; }
    const std::string& getToName() const { return toName; }
    const std::string& getCarrierName() const { return carrierName; }

    /// Such as "/a->tcp->/b".
    std::string toString() const { return fromName + "->" + carrierName + "->" + toName; }

    bool operator==(const Route& other) const = default;

private:
    std::string fromName;
    std::string toName;
    std::string carrierName;
};

} // namespace vorn::os::impl
