/*
 * Passes the motion, encoder, amplifier, limit, calibration and axis name calls on to the
 * subdevice's matching interface. Each call names the interface pointer it needs and gives a
 * lambda to run on it, so the checks stay in the shared helpers. Getters with numeric results
 * mostly also hand over their output and its length, 1 for a single axis or axisCount for a whole
 * array, so that it can be cleared when the device is not reached. Passes through the gate keep
 * the device open while a call is using it, which is what closing the board waits for.
 */
#include <vorn/dev/ServerControlBoard.h>

namespace vorn::dev {

// Serves calls that position and velocity control both have. The call must accept either interface
// type, hence a template. Position control is preferred, and if its call fails, velocity control
// is not tried instead.
template <typename Call>
bool ServerControlBoard::reachMotion(Call call) {
    // Held until the function returns, so the device cannot be closed in the middle of the call.
    // Without a pass, the interface pointers are not used at all.
    const impl::CallGate::Pass pass(gate);
    if (!pass) {
        return false;
    }
    if (positionIface != nullptr) {
        return call(*positionIface);
    }
    return velocityIface != nullptr && call(*velocityIface);
}

// IPositionControl, IVelocityControl and IEncoders

bool ServerControlBoard::getAxes(int* axes) {
    *axes = 0;
    // The zero written beforehand is what the caller sees when the gate is shut or the device has
    // neither interface. The lambda takes auto because the two interfaces are different types.
    return reachMotion([&](auto& d) { return d.getAxes(axes); });
}
bool ServerControlBoard::setPositionMode() {
    return reach(positionIface, [&](IPositionControl& d) { return d.setPositionMode(); });
}
// Also the end point of streamed position commands, which come in through the command callback.
// The array must hold a value for each axis of the device.
bool ServerControlBoard::positionMove(const double* references) {
    return reach(positionIface, [&](IPositionControl& d) { return d.positionMove(references); });
}
bool ServerControlBoard::positionMove(int j, double reference) {
    return reach(positionIface, [&](IPositionControl& d) { return d.positionMove(j, reference); });
}
bool ServerControlBoard::positionRelative(const double* deltas) {
    return reach(positionIface, [&](IPositionControl& d) { return d.positionRelative(deltas); });
}
bool ServerControlBoard::positionRelative(int j, double delta) {
    return reach(positionIface, [&](IPositionControl& d) { return d.positionRelative(j, delta); });
}
// A device without position control has no move to wait for, so the flag is set to true and a
// caller polling it does not wait forever. The result is still false, which tells this case apart
// from a move that has finished.
bool ServerControlBoard::checkMotionDone(bool* flag) {
    const bool reached = reach(positionIface, [&](IPositionControl& d) { return d.checkMotionDone(flag); });
    if (positionIface == nullptr) {
        *flag = true;
    }
    return reached;
}
// Follows the same rule as the form for all axes: without position control the flag is true and
// the result false.
bool ServerControlBoard::checkMotionDone(int j, bool* flag) {
    const bool reached = reach(positionIface, [&](IPositionControl& d) { return d.checkMotionDone(j, flag); });
    if (positionIface == nullptr) {
        *flag = true;
    }
    return reached;
}
bool ServerControlBoard::setRefSpeed(int j, double speed) {
    return reach(positionIface, [&](IPositionControl& d) { return d.setRefSpeed(j, speed); });
}
bool ServerControlBoard::setRefSpeeds(const double* speeds) {
    return reach(positionIface, [&](IPositionControl& d) { return d.setRefSpeeds(speeds); });
}
bool ServerControlBoard::setRefAcceleration(int j, double acceleration) {
    return reach(positionIface, [&](IPositionControl& d) { return d.setRefAcceleration(j, acceleration); });
}
bool ServerControlBoard::setRefAccelerations(const double* accelerations) {
    return reach(positionIface, [&](IPositionControl& d) { return d.setRefAccelerations(accelerations); });
}
// The 1 says that speed points to a single value. The form for all axes passes axisCount instead,
// so its array must have room for that many even when the device is not reached.
bool ServerControlBoard::getRefSpeed(int j, double* speed) {
    return reachOrClear(positionIface, speed, 1, [&](IPositionControl& d) { return d.getRefSpeed(j, speed); });
}
bool ServerControlBoard::getRefSpeeds(double* speeds) {
    return reachOrClear(positionIface, speeds, axisCount, [&](IPositionControl& d) { return d.getRefSpeeds(speeds); });
}
bool ServerControlBoard::getRefAcceleration(int j, double* acceleration) {
    return reachOrClear(positionIface, acceleration, 1,
                        [&](IPositionControl& d) { return d.getRefAcceleration(j, acceleration); });
}
bool ServerControlBoard::getRefAccelerations(double* accelerations) {
    return reachOrClear(positionIface, accelerations, axisCount,
                        [&](IPositionControl& d) { return d.getRefAccelerations(accelerations); });
}
// Halts the motors through position control. It has nothing to do with the streaming thread, which
// is stopped through Thread::stop, so a device with only velocity control is not halted by this
// call.
bool ServerControlBoard::stop() {
    return reach(positionIface, [&](IPositionControl& d) { return d.stop(); });
}
bool ServerControlBoard::stop(int j) {
    return reach(positionIface, [&](IPositionControl& d) { return d.stop(j); });
}
bool ServerControlBoard::setVelocityMode() {
    return reach(velocityIface, [&](IVelocityControl& d) { return d.setVelocityMode(); });
}
// Goes to velocity control only, with no attempt to imitate it through position control. Streamed
// velocity commands end up here too.
bool ServerControlBoard::velocityMove(const double* speeds) {
    return reach(velocityIface, [&](IVelocityControl& d) { return d.velocityMove(speeds); });
}
bool ServerControlBoard::velocityMove(int j, double speed) {
    return reach(velocityIface, [&](IVelocityControl& d) { return d.velocityMove(j, speed); });
}
bool ServerControlBoard::resetEncoder(int j) {
    return reach(encodersIface, [&](IEncoders& d) { return d.resetEncoder(j); });
}
bool ServerControlBoard::resetEncoders() {
    return reach(encodersIface, [&](IEncoders& d) { return d.resetEncoders(); });
}
bool ServerControlBoard::setEncoder(int j, double position) {
    return reach(encodersIface, [&](IEncoders& d) { return d.setEncoder(j, position); });
}
bool ServerControlBoard::setEncoders(const double* positions) {
    return reach(encodersIface, [&](IEncoders& d) { return d.setEncoders(positions); });
}
bool ServerControlBoard::getEncoder(int j, double* position) {
    return reachOrClear(encodersIface, position, 1, [&](IEncoders& d) { return d.getEncoder(j, position); });
}
// Called by the streaming thread in every cycle as well as for requests, so it can run at the same
// time as other calls to the device.
bool ServerControlBoard::getEncoders(double* positions) {
    return reachOrClear(encodersIface, positions, axisCount, [&](IEncoders& d) { return d.getEncoders(positions); });
}
bool ServerControlBoard::getEncoderSpeed(int j, double* speed) {
    return reachOrClear(encodersIface, speed, 1, [&](IEncoders& d) { return d.getEncoderSpeed(j, speed); });
}
bool ServerControlBoard::getEncoderSpeeds(double* speeds) {
    return reachOrClear(encodersIface, speeds, axisCount, [&](IEncoders& d) { return d.getEncoderSpeeds(speeds); });
}
bool ServerControlBoard::getEncoderAcceleration(int j, double* acceleration) {
    return reachOrClear(encodersIface, acceleration, 1,
                        [&](IEncoders& d) { return d.getEncoderAcceleration(j, acceleration); });
}
bool ServerControlBoard::getEncoderAccelerations(double* accelerations) {
    return reachOrClear(encodersIface, accelerations, axisCount,
                        [&](IEncoders& d) { return d.getEncoderAccelerations(accelerations); });
}

// IAmplifierControl

bool ServerControlBoard::enableAmp(int j) {
    return reach(amplifierIface, [&](IAmplifierControl& d) { return d.enableAmp(j); });
}
bool ServerControlBoard::disableAmp(int j) {
    return reach(amplifierIface, [&](IAmplifierControl& d) { return d.disableAmp(j); });
}
// Amplifier readings follow the pattern of the encoder getters, with room for axisCount values
// expected in the array.
bool ServerControlBoard::getCurrents(double* currents) {
    return reachOrClear(amplifierIface, currents, axisCount,
                        [&](IAmplifierControl& d) { return d.getCurrents(currents); });
}
bool ServerControlBoard::getCurrent(int j, double* current) {
    return reachOrClear(amplifierIface, current, 1, [&](IAmplifierControl& d) { return d.getCurrent(j, current); });
}
bool ServerControlBoard::setMaxCurrent(int j, double current) {
    return reach(amplifierIface, [&](IAmplifierControl& d) { return d.setMaxCurrent(j, current); });
}
bool ServerControlBoard::getAmpStatus(int* statuses) {
    return reachOrClear(amplifierIface, statuses, 1, [&](IAmplifierControl& d) { return d.getAmpStatus(statuses); });
}

// IControlLimits

bool ServerControlBoard::setLimits(int j, double min, double max) {
    return reach(limitsIface, [&](IControlLimits& d) { return d.setLimits(j, min, max); });
}
// Takes its own pass because there are two separate outputs to clear, while the shared helper
// takes one pointer and a length. Both pointers must be valid even when there is no device to ask.
bool ServerControlBoard::getLimits(int j, double* min, double* max) {
    const impl::CallGate::Pass pass(gate);
    // The zeros below are written only when the device is not reached. If the device itself
    // refuses, its result is returned and the outputs stay as it left them.
    if (pass && limitsIface != nullptr) {
        return limitsIface->getLimits(j, min, max);
    }
    *min = *max = 0;
    return false;
}

// IControlCalibration and IControlCalibration2

bool ServerControlBoard::calibrate(int j, double parameter) {
    return reach(calibrationIface, [&](IControlCalibration& d) { return d.calibrate(j, parameter); });
}
// Uses a different interface from calibrate, looked up on its own, so a device may support one and
// not the other. The type and the three parameters are passed on unread.
bool ServerControlBoard::calibrate2(int j, unsigned int type, double p1, double p2, double p3) {
    return reach(calibration2Iface, [&](IControlCalibration2& d) { return d.calibrate2(j, type, p1, p2, p3); });
}
// Asked of the same interface as calibrate2, so a device that offers only the older calibrate call
// cannot report here that it has finished.
bool ServerControlBoard::done(int j) {
    return reach(calibration2Iface, [&](IControlCalibration2& d) { return d.done(j); });
}

// IAxisInfo

bool ServerControlBoard::getAxisName(int j, os::ConstString& name) {
    return reach(axisInfoIface, [&](IAxisInfo& d) { return d.getAxisName(j, name); });
}

} // namespace vorn::dev
