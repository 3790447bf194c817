// Position and velocity control.

#include "motion/CanBusMotionControl.h"

#include <algorithm>
#include <cmath>

namespace vorn::dev {

using namespace motion;

namespace {

// Callers count per second. The boards count per millisecond, but for the speed of a position move.
constexpr double kMsPerSecond = 1000;
// A caller's speed of 250 is kept as 25 and read back as 250.
constexpr double kRefSpeedDivisor = 10;

bool areNumbers(const double* values, int count) {
    return std::none_of(values, values + count, [](double value) { return std::isnan(value); });
}

} // namespace

bool CanBusMotionControl::moveTo(Selection selection, const double* targets) {
    // index counts within the selection and axis is the real number: a move of axis 5 alone reads
    // targets[0] but refSpeeds[5]. The speed is the one that writeRefSpeeds kept, sent in 16 bits,
    // so a caller's speed above 327670 is clamped.
    const auto build = [&](int axis, int index) {
        return Commands{Command(axis, POSITION_MOVE).add32(targets[index]).add16(refSpeeds[axis])};
    };
    return send(selection, build, Writes::oneForAll);
}

bool CanBusMotionControl::moveAt(Selection selection, const double* speeds) {
    const auto build = [&](int axis, int index) {
        // The shift keeps fractions that a 16-bit integer would lose: with a shift of 4, 500
        // counts per second is 0.5 per millisecond and goes out as 8.
        const double factor = 1 << bus->getParameters().velocityShifts[axis];
        const double speed = factor * (speeds[index] / kMsPerSecond);
        // The floor of 1 keeps small accelerations from reaching the board as zero: with a factor
        // of 16, a kept 0.02 gives 0.32 and becomes 1. A NaN would get through std::max, because
        // NaN < 1.0 is false.
        const double acceleration = std::max(factor * refAccelerations[axis], 1.0);
        return Commands{Command(axis, VELOCITY_MOVE).add16(speed).add16(acceleration)};
    };
    return send(selection, build, Writes::oneForAll);
}

bool CanBusMotionControl::positionMoveRaw(int axis, double value) { return moveTo(axis, &value); }
bool CanBusMotionControl::positionMoveRaw(const double* values) { return moveTo(kAll, values); }
bool CanBusMotionControl::velocityMoveRaw(int axis, double value) { return moveAt(axis, &value); }
bool CanBusMotionControl::velocityMoveRaw(const double* values) { return moveAt(kAll, values); }
// A stop is a velocity move at speed 0 and still carries the kept reference acceleration. It sends
// neither DISABLE_AMP nor DISABLE_PID.
bool CanBusMotionControl::stopRaw(int axis) { return moveAt(axis, kZeros.data()); }
bool CanBusMotionControl::stopRaw() { return moveAt(kAll, kZeros.data()); }

bool CanBusMotionControl::checkMotionDoneRaw(int axis, bool* flag) {
    double done = 0;
    const bool answered = askEach(axis, GET_MOTION_DONE, &done);
    *flag = done != 0;
    return answered;
}

// One zero among the answers means still moving. The flag is false as well when the call fails, so
// only the return value tells the two apart.
bool CanBusMotionControl::checkMotionDoneRaw(bool* flag) {
    // The axes that are absent or not configured hold nothing up.
    constexpr double kDone = 1;
    std::vector<double> done(kMaxAxes, kDone);
    const bool answered = askAll(GET_MOTION_DONE, done.data(), kDone);
    *flag = answered && std::ranges::count(done, 0.0) == 0;
    return answered;
}

bool CanBusMotionControl::writeRefSpeeds(Selection selection, const double* speeds) {
    return withAxes(selection, [&](Axes axes) {
        // Refused as a whole before the first store, so one NaN leaves all the kept speeds as they
        // were. Nothing goes to the boards here; moveTo sends the speed with each position move.
        if (!areNumbers(speeds, axes.count)) {
            return false;
        }
        for (int index = 0; index < axes.count; ++index) {
            refSpeeds[axes.first + index] = speeds[index] / kRefSpeedDivisor;
        }
        return true;
    });
}

// Answers from the kept values without asking the boards, unlike readRefAccelerations.
bool CanBusMotionControl::readRefSpeeds(Selection selection, double* speeds) {
    return forEachAxis(selection, [&](int axis, int index) {
        speeds[index] = refSpeeds[axis] * kRefSpeedDivisor;
        return true;
    });
}

bool CanBusMotionControl::setRefSpeedRaw(int axis, double value) { return writeRefSpeeds(axis, &value); }
bool CanBusMotionControl::setRefSpeedsRaw(const double* values) { return writeRefSpeeds(kAll, values); }
bool CanBusMotionControl::getRefSpeedRaw(int axis, double* value) { return readRefSpeeds(axis, value); }
bool CanBusMotionControl::getRefSpeedsRaw(double* values) { return readRefSpeeds(kAll, values); }

bool CanBusMotionControl::writeRefAccelerations(Selection selection, const double* accelerations) {
    const auto build = [&](int axis, int index) {
        const double acceleration = accelerations[index] / kMsPerSecond / kMsPerSecond;
        // The unrounded value is kept although the frame carries a whole number: 20000 per second
        // squared is 0.02 here, which moveAt can still scale up.
        refAccelerations[axis] = acceleration;
        return Commands{Command(axis, SET_ACCELERATION).add16(acceleration)};
    };
    // Checked first, because what is kept here goes into every later velocity move.
    return withAxes(selection,
                    [&](Axes axes) { return areNumbers(accelerations, axes.count) && send(selection, build); });
}

bool CanBusMotionControl::readRefAccelerations(Selection selection, double* accelerations) {
    return forEachAxis(selection, [&](int axis, int index) {
        double acceleration = 0;
        const bool answered = ask(axis, GET_ACCELERATION, acceleration);
        // Reading has a side effect: the board's answer replaces the kept acceleration, and later
        // velocity moves use it. Without an answer the kept value stays.
        if (answered) {
            refAccelerations[axis] = acceleration;
        }
        accelerations[index] = acceleration * kMsPerSecond * kMsPerSecond;
        return answered;
    });
}

bool CanBusMotionControl::setRefAccelerationRaw(int axis, double value) { return writeRefAccelerations(axis, &value); }
bool CanBusMotionControl::setRefAccelerationsRaw(const double* values) { return writeRefAccelerations(kAll, values); }
bool CanBusMotionControl::getRefAccelerationRaw(int axis, double* value) { return readRefAccelerations(axis, value); }
bool CanBusMotionControl::getRefAccelerationsRaw(double* values) { return readRefAccelerations(kAll, values); }

} // namespace vorn::dev
