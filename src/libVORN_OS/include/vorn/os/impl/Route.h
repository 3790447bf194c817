#pragma once

#include <string>
#include <utility>

namespace vorn::os::impl {

/// The names of a connection's sending port, receiving port and carrier. A plain value.
class Route {
public:
    Route() = default;
    Route(std::string fromName, std::string toName, std::string carrierName)
        : fromName(std::move(fromName)), toName(std::move(toName)), carrierName(std::move(carrierName)) {}

    const std::string& getFromName() const { return fromName; }
    const std::string& getToName() const { return toName; }
    const std::string& getCarrierName() const { return carrierName; }

    bool operator==(const Route& other) const = default;

private:
    std::string fromName;
    std::string toName;
    std::string carrierName;
};

} // namespace vorn::os::impl
