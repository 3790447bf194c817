/*
 * Stands in for a motor device by keeping positions, reference speeds and accelerations in memory.
 * A move takes effect at once: it writes the same positions that the encoders read back, so motion
 * is reported as done and encoder speeds as zero. The single and whole-array helpers take the lock
 * themselves, and the public methods mostly just pick the vector to use.
 */
#include <vorn/dev/TestMotor.h>

#include <vorn/os/Lock.h>
#include <vorn/os/Time.h>
#include <vorn/os/Value.h>

#include <algorithm>
#include <cstdio>

namespace vorn::dev {

bool TestMotor::open(os::Searchable& config) {
    const int axes = config.check("axes", os::Value(4), "number of axes to pretend to have").asInt();
    const int delay = config.check("delay", os::Value(0), "delay in each call for debugging purpose, in ms").asInt();
    // Checked before anything is stored, so a refused configuration leaves the motor as it was.
    // Zero axes are accepted.
    if (axes < 0 || delay < 0) {
        std::puts("test_motor: the number of axes and the delay cannot be negative");
        return false;
    }
    // The count and the three vectors change under one lock, so a call that takes the lock cannot
    // see a new count with old vectors.
    const os::Lock lock(mutex);
    axisCount = axes;
    for (sig::Vector* values : {&positions, &speeds, &accelerations}) {
        *values = sig::Vector(axes);
    }
    delayMs = delay;
    return true;
}

bool TestMotor::getAxes(int* axes) {
    *axes = axisCount;
    std::printf("TestMotor reporting %d axes present\n", axisCount);
    return true;
}

// An axis that does not exist is ignored, yet the result is still true, so callers cannot use it
// to find out whether the axis is there.
bool TestMotor::setOne(sig::Vector& values, int j, double value) {
    const os::Lock lock(mutex);
    if (hasAxis(j)) {
        values[j] = value;
    }
    return true;
}

// For an axis that does not exist the caller's value is left untouched and the result is true.
bool TestMotor::getOne(const sig::Vector& values, int j, double* value) {
    const os::Lock lock(mutex);
    if (hasAxis(j)) {
        *value = values[j];
    }
    return true;
}

// Copies exactly axisCount values, so the source must hold at least that many.
bool TestMotor::setAll(sig::Vector& values, const double* source) {
    const os::Lock lock(mutex);
    std::copy_n(source, axisCount, values.data());
    return true;
}

bool TestMotor::getAll(const sig::Vector& values, double* target) {
    const os::Lock lock(mutex);
    std::copy_n(values.data(), axisCount, target);
    return true;
}

bool TestMotor::positionMove(const double* references) { return setAll(positions, references); }
bool TestMotor::positionMove(int j, double reference) { return setOne(positions, j, reference); }

// Adds to the stored positions under a single lock, so no other move can slip in between reading
// and writing. A position of 10 with a delta of 2.5 becomes 12.5.
bool TestMotor::positionRelative(const double* deltas) {
    const os::Lock lock(mutex);
    for (int j = 0; j < axisCount; ++j) {
        positions[j] += deltas[j];
    }
    return true;
}

bool TestMotor::positionRelative(int j, double delta) {
    const os::Lock lock(mutex);
    if (hasAxis(j)) {
        positions[j] += delta;
    }
    return true;
}

bool TestMotor::checkMotionDone(bool* flag) {
    *flag = true;
    return true;
}

bool TestMotor::checkMotionDone(int /*j*/, bool* flag) {
    os::Time::delay(delayMs / 1000);
    *flag = true;
    return true;
}

bool TestMotor::setRefSpeed(int j, double speed) { return setOne(speeds, j, speed); }
bool TestMotor::setRefSpeeds(const double* values) { return setAll(speeds, values); }
bool TestMotor::setRefAcceleration(int j, double acceleration) { return setOne(accelerations, j, acceleration); }
bool TestMotor::setRefAccelerations(const double* values) { return setAll(accelerations, values); }
bool TestMotor::getRefSpeed(int j, double* speed) { return getOne(speeds, j, speed); }
bool TestMotor::getRefSpeeds(double* values) { return getAll(speeds, values); }
bool TestMotor::getRefAcceleration(int j, double* acceleration) { return getOne(accelerations, j, acceleration); }
bool TestMotor::getRefAccelerations(double* values) { return getAll(accelerations, values); }

// Encoders and moves share one vector, so resetting the encoder also sets the position from which
// the next relative move starts.
bool TestMotor::resetEncoder(int j) { return setOne(positions, j, 0); }
bool TestMotor::resetEncoders() {
    const os::Lock lock(mutex);
    std::ranges::fill(positions, 0.0);
    return true;
}
bool TestMotor::setEncoder(int j, double position) { return setOne(positions, j, position); }
bool TestMotor::setEncoders(const double* values) { return setAll(positions, values); }
bool TestMotor::getEncoder(int j, double* position) { return getOne(positions, j, position); }
bool TestMotor::getEncoders(double* values) { return getAll(positions, values); }

// Moves are instant, so there is no speed to report: this is zero whatever reference speed was
// set. It reads no stored vector and takes no lock.
bool TestMotor::getEncoderSpeed(int j, double* speed) {
    if (hasAxis(j)) {
        *speed = 0;
    }
    return true;
}
bool TestMotor::getEncoderSpeeds(double* values) {
    std::fill_n(values, axisCount, 0.0);
    return true;
}
// Acceleration is zero for the same reason as speed, so the speed getter does the work, including
// leaving the value alone for an unknown axis.
bool TestMotor::getEncoderAcceleration(int j, double* acceleration) { return getEncoderSpeed(j, acceleration); }
bool TestMotor::getEncoderAccelerations(double* values) { return getEncoderSpeeds(values); }

} // namespace vorn::dev
