#pragma once

namespace vorn::dev {

/// The software limits of the joints' travel, in degrees.
class IControlLimits {
public:
    virtual ~IControlLimits() = default;

    virtual bool setLimits(int j, double min, double max) = 0;
    virtual bool getLimits(int j, double* min, double* max) = 0;
};

/// `IControlLimits` in the boards' axes and units.
class IControlLimitsRaw {
public:
    virtual ~IControlLimitsRaw() = default;

    virtual bool setLimitsRaw(int axis, double min, double max) = 0;
    virtual bool getLimitsRaw(int axis, double* min, double* max) = 0;
};

} // namespace vorn::dev
