#pragma once

#include <vorn/dev/ICalibrator.h>

namespace vorn::dev {

/// Calibrates joints with one parameter each, or the whole device through a calibrator.
class IControlCalibration {
public:
    virtual ~IControlCalibration() = default;

    /// Has the calibrator calibrate the whole device.
    virtual bool calibrate();
    virtual bool calibrate(int j, double parameter) = 0;
    /// Whether the joint is calibrated.
    virtual bool done(int j) = 0;
    /// The caller keeps the calibrator. Null is refused, and the present one stays.
    virtual bool setCalibrator(ICalibrator* newCalibrator);
    virtual bool park(bool wait);

private:
    ICalibrator* calibrator = nullptr;
};

/// `IControlCalibration` in the boards' axes.
class IControlCalibrationRaw {
public:
    virtual ~IControlCalibrationRaw() = default;

    virtual bool calibrateRaw(int axis, double parameter) = 0;
    virtual bool doneRaw(int axis) = 0;
};

} // namespace vorn::dev
