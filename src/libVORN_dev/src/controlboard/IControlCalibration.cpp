/*
 * Forwards calibration and parking to the calibrator that was set, for two interfaces that behave
 * alike; without a calibrator the calls give false.
 */
#include <vorn/dev/IControlCalibration.h>
#include <vorn/dev/IControlCalibration2.h>

#include <cstdio>

namespace vorn::dev {
namespace {

// A null calibrator is refused and leaves the one already in the slot.
bool attach(ICalibrator*& slot, ICalibrator* calibrator) {
    if (calibrator != nullptr) {
        slot = calibrator;
    }
    return calibrator != nullptr;
}

/// Says what is about to happen, and gives whether there is a calibrator to call.
bool announce(const ICalibrator* calibrator, const char* operation) {
    if (calibrator == nullptr) {
        std::fprintf(stderr, "Warning called %s but no calibrator was set\n", operation);
        return false;
    }
    std::fputs("Going to call calibrator\n", stderr);
    return true;
}

} // namespace

bool IControlCalibration::setCalibrator(ICalibrator* newCalibrator) { return attach(calibrator, newCalibrator); }

bool IControlCalibration::calibrate() {
    // announce comes first, so that && keeps a null calibrator from being called. The cast goes
    // across to DeviceDriver and gives null if this object is not also one.
    return announce(calibrator, "calibrate") && calibrator->calibrate(dynamic_cast<DeviceDriver*>(this));
}

bool IControlCalibration::park(bool wait) {
    return announce(calibrator, "park") && calibrator->park(dynamic_cast<DeviceDriver*>(this), wait);
}

bool IControlCalibration2::setCalibrator(ICalibrator* newCalibrator) { return attach(calibrator, newCalibrator); }

bool IControlCalibration2::calibrate() {
    return announce(calibrator, "calibrate") && calibrator->calibrate(dynamic_cast<DeviceDriver*>(this));
}

bool IControlCalibration2::park(bool wait) {
    return announce(calibrator, "park") && calibrator->park(dynamic_cast<DeviceDriver*>(this), wait);
}

// Aborting makes no announcement: without a calibrator it silently gives false.
bool IControlCalibration2::abortCalibration() { return calibrator != nullptr && calibrator->abortCalibration(); }

bool IControlCalibration2::abortPark() { return calibrator != nullptr && calibrator->abortPark(); }

} // namespace vorn::dev
