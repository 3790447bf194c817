// Encoders, amplifiers, limits, calibration and debugging.

#include "motion/CanBusMotionControl.h"

#include <algorithm>
#include <cstdio>

namespace vorn::dev {

using namespace motion;

namespace {

// The boards give speed per 35 ms and acceleration per 1925 ms²; callers count per second.
constexpr Scale kSpeedScale{1000, 35};
// A raw acceleration of 77 comes out as 77 * 1000000 / 1925 = 40000 per second squared, and a raw
// speed of 7 as 7 * 1000 / 35 = 200 per second.
constexpr Scale kAccelerationScale{1000000, 1925};

} // namespace

bool CanBusMotionControl::resetEncoderRaw(int axis) { return setEncoderRaw(axis, 0); }
bool CanBusMotionControl::resetEncodersRaw() { return setEncodersRaw(kZeros.data()); }
// The address of the by-value parameter serves as an array of one, the same shape that the
// all-axes form passes. It dies with this call, so send32 must be done with it on return.
bool CanBusMotionControl::setEncoderRaw(int axis, double value) { return send32(axis, SET_ENCODER, &value); }
bool CanBusMotionControl::setEncodersRaw(const double* values) { return send32(kAll, SET_ENCODER, values); }
bool CanBusMotionControl::getEncoderRaw(int axis, double* value) { return recall(axis, &AxisState::position, value); }
bool CanBusMotionControl::getEncodersRaw(double* values) { return recall(kAll, &AxisState::position, values); }

bool CanBusMotionControl::getEncoderSpeedRaw(int axis, double* value) {
    return recall(axis, &AxisState::speed, value, kSpeedScale);
}

bool CanBusMotionControl::getEncoderSpeedsRaw(double* values) {
    return recall(kAll, &AxisState::speed, values, kSpeedScale);
}

bool CanBusMotionControl::getEncoderAccelerationRaw(int axis, double* value) {
    return recall(axis, &AxisState::acceleration, value, kAccelerationScale);
}

bool CanBusMotionControl::getEncoderAccelerationsRaw(double* values) {
    return recall(kAll, &AxisState::acceleration, values, kAccelerationScale);
}

bool CanBusMotionControl::enableAmpRaw(int axis) { return sendPlain(axis, ENABLE_AMP); }
bool CanBusMotionControl::disableAmpRaw(int axis) { return sendPlain(axis, DISABLE_AMP); }
bool CanBusMotionControl::getCurrentRaw(int axis, double* value) { return recall(axis, &AxisState::current, value); }
bool CanBusMotionControl::getCurrentsRaw(double* values) { return recall(kAll, &AxisState::current, values); }
bool CanBusMotionControl::setMaxCurrentRaw(int axis, double value) { return send32(axis, SET_MAX_CURRENT, &value); }

bool CanBusMotionControl::getAmpStatusRaw(int* status) {
    return withAxes(kAll, [&](Axes axes) {
        // readStates delivers doubles, so the words pass through a buffer and are narrowed to int
        // on the way out. The caller's array needs room for axes.count entries.
        std::vector<double> words(axes.count);
        bus->readStates(&AxisState::faultWord, 0, words);
        std::ranges::copy(words, status);
        return true;
    });
}

bool CanBusMotionControl::setLimitsRaw(int axis, double min, double max) {
    return send(axis, [=](int /*axis*/, int /*index*/) {
        return Commands{Command(axis, SET_MIN_POSITION).add32(min), Command(axis, SET_MAX_POSITION).add32(max)};
    });
}

// Both results are zeroed before anything can fail, so they are defined even on false. If the
// minimum gets no answer, && skips the second question and max stays 0.
bool CanBusMotionControl::getLimitsRaw(int axis, double* min, double* max) {
    *min = 0;
    *max = 0;
    return withAxes(
        axis, [&](Axes /*axes*/) { return ask(axis, GET_MIN_POSITION, *min) && ask(axis, GET_MAX_POSITION, *max); });
}

bool CanBusMotionControl::calibrateRaw(int axis, double p) { return send16(axis, CALIBRATE, &p); }

bool CanBusMotionControl::calibrate2Raw(int axis, unsigned type, double p1, double p2, double p3) {
    return withAxes(axis, [&](Axes /*axes*/) {
        // send is reached only if admitCaller agrees. Code, type and three 16-bit parameters make
        // 1 + 1 + 6 = 8 bytes, which fills a classic CAN frame, so no further parameter fits. The
        // mask keeps the low byte of type: 0x103 goes out as 3.
        return bus->admitCaller() &&
               bus->send(Command(axis, CALIBRATE).add8(type & 0xFF).add16(p1).add16(p2).add16(p3));
    });
}

bool CanBusMotionControl::doneRaw(int axis) {
    double mode = 0;
    // Modes from FIRST_CALIBRATION_MODE up count as calibration still running. A missing answer
    // gives false too, so the caller can't tell it from an unfinished calibration.
    return askEach(axis, GET_CONTROL_MODE, &mode) && (static_cast<int>(mode) & 0xFF) < FIRST_CALIBRATION_MODE;
}

bool CanBusMotionControl::setPrintFunction(PrintFunction /*print*/) {
    std::puts("Calling obsolete funzion setPrintFunction");
    return true;
}

bool CanBusMotionControl::sendDebugCommand10() { return sendPlain(kAll, DEBUG_10); }
bool CanBusMotionControl::sendDebugCommand11() { return sendPlain(kAll, DEBUG_11); }

} // namespace vorn::dev
