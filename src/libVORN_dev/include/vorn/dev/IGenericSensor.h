#pragma once

#include <vorn/sig/Vector.h>

namespace vorn::dev {

/// A sensor whose reading is a vector, such as an inertial unit.
class IGenericSensor {
public:
    virtual ~IGenericSensor() = default;

    virtual bool read(sig::Vector& values) = 0;
    virtual bool getChannels(int* channels) = 0;
    virtual bool calibrate(int channel, double value) = 0;
};

} // namespace vorn::dev
