#pragma once

#include <vorn/dev/ICalibrator.h>

namespace vorn::dev {

/// As `IControlCalibration`, with a type of procedure and three parameters per joint, and a way to abort.
class IControlCalibration2 {
public:
    virtual ~IControlCalibration2() = default;

    virtual bool calibrate2(int j, unsigned int type, double p1, double p2, double p3) = 0;
    /// Whether the joint is calibrated.
    virtual bool done(int j) = 0;

    /// The caller keeps the calibrator. Null is refused, and the present one stays.
    virtual bool setCalibrator(ICalibrator* newCalibrator);
    /// Has the calibrator calibrate the whole device.
    virtual bool calibrate();
    virtual bool park(bool wait);
    virtual bool abortCalibration();
    virtual bool abortPark();

private:
    ICalibrator* calibrator = nullptr;
};

/// `IControlCalibration2` in the boards' axes.
class IControlCalibration2Raw {
public:
    virtual ~IControlCalibration2Raw() = default;

    virtual bool calibrate2Raw(int axis, unsigned int type, double p1, double p2, double p3) = 0;
    virtual bool doneRaw(int axis) = 0;
};

} // namespace vorn::dev
