#pragma once

#include <vorn/sig/Vector.h>

namespace vorn::dev {

/// A sensor of several analog channels.
class IAnalogSensor {
public:
    enum Status : int { STATUS_OK = 0, STATUS_ERROR = 1, STATUS_SATURATION = 2, STATUS_TIMEOUT = 3 };

    virtual ~IAnalogSensor() = default;

    /// Gives a `Status`.
    virtual int read(sig::Vector& values) = 0;
    /// Gives a `Status`.
    virtual int getState(int channel) = 0;
    virtual int getChannels() = 0;
};

} // namespace vorn::dev
