/*
 * Turns position commands, motion checks and reference speeds and accelerations for joints into
 * raw driver calls. The conversion named in a call decides what the board receives: targets go as
 * positions, relative moves as signed rates, and reference speeds and accelerations as speeds
 * without the encoder's sign. Calls that carry no angle, such as stops, name no conversion.
 */
#pragma once

#include <vorn/dev/IPositionControl.h>
#include <vorn/dev/impl/Adaptor.h>

namespace vorn::dev {

/// `IPositionControl` over `IPositionControlRaw` for the driver class `T`. Any thread may call it.
/// Reference speeds and accelerations keep their sign whichever way the encoder counts.
template <typename T, typename I = IPositionControl>
class ImplementPositionControl : public I, public impl::Adaptor<IPositionControlRaw> {
public:
    using Adaptor::Adaptor;

    bool getAxes(int* count) override { return countJoints(count); }
    bool setPositionMode() override { return passThrough(&Raw::setPositionMode); }
    bool positionMove(int j, double value) override {
        return setOne(&Raw::positionMoveRaw, j, value, Conversion::position);
    }
    bool positionMove(const double* values) override {
        return setAll(&Raw::positionMoveRaw, values, Conversion::position);
    }
    // A relative move is a distance, not a place, so a zero offset has no part in it, but its
    // direction must follow the encoder. A delta of 5 on a joint that counts backwards becomes a
    // negative raw step.
    bool positionRelative(int j, double value) override {
        return setOne(&Raw::positionRelativeRaw, j, value, Conversion::signedRate);
    }
    bool positionRelative(const double* values) override {
        return setAll(&Raw::positionRelativeRaw, values, Conversion::signedRate);
    }
    // The flag is one answer for the whole board, not an array with an entry per joint, so it
    // bypasses `getAll`.
    bool checkMotionDone(bool* flag) override { return passThrough(&Raw::checkMotionDoneRaw, flag); }
    bool checkMotionDone(int j, bool* flag) override { return onAxis(&Raw::checkMotionDoneRaw, j, flag); }
    // The target gives the direction of a move and this value only its pace, so a backward encoder
    // must not turn it negative.
    bool setRefSpeed(int j, double value) override { return setOne(&Raw::setRefSpeedRaw, j, value, Conversion::speed); }
    bool setRefSpeeds(const double* values) override {
        return setAll(&Raw::setRefSpeedsRaw, values, Conversion::speed);
    }
    bool getRefSpeed(int j, double* value) override {
        return getOne(&Raw::getRefSpeedRaw, j, value, Conversion::speed);
    }
    bool getRefSpeeds(double* values) override { return getAll(&Raw::getRefSpeedsRaw, values, Conversion::speed); }
    bool setRefAcceleration(int j, double value) override {
        return setOne(&Raw::setRefAccelerationRaw, j, value, Conversion::speed);
    }
    bool setRefAccelerations(const double* values) override {
        return setAll(&Raw::setRefAccelerationsRaw, values, Conversion::speed);
    }
    bool getRefAcceleration(int j, double* value) override {
        return getOne(&Raw::getRefAccelerationRaw, j, value, Conversion::speed);
    }
    bool getRefAccelerations(double* values) override {
        return getAll(&Raw::getRefAccelerationsRaw, values, Conversion::speed);
    }
    bool stop() override { return passThrough(&Raw::stopRaw); }
    bool stop(int j) override { return onAxis(&Raw::stopRaw, j); }
};

} // namespace vorn::dev
