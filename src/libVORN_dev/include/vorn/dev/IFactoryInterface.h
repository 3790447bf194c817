#pragma once

#include <vorn/dev/DeviceDriver.h>

namespace vorn::dev {

/// A device that gives access to further devices, such as the sensors on its bus.
class IFactoryInterface {
public:
    virtual ~IFactoryInterface() = default;

    /// The device that the options name, or null.
    virtual DeviceDriver* createDevice(os::Searchable& config) = 0;
};

} // namespace vorn::dev
