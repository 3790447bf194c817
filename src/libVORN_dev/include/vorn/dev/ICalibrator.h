#pragma once

#include <vorn/dev/DeviceDriver.h>

namespace vorn::dev {

/// Knows how to calibrate and park one robot. The user of a device supplies it.
class ICalibrator {
public:
    virtual ~ICalibrator() = default;

    virtual bool calibrate(DeviceDriver* device) = 0;
    virtual bool park(DeviceDriver* device, bool wait) = 0;
    virtual bool abortCalibration() = 0;
    virtual bool abortPark() = 0;
};

} // namespace vorn::dev
