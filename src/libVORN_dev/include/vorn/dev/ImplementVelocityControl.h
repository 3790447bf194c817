/*
 * Turns joint speeds and reference accelerations into raw driver calls, each with the conversion
 * its quantity needs. The single-joint and array moves share one raw name, so the helper also
 * selects the overload: `setOne` the one with an axis, `setAll` the one with a pointer.
 */
#pragma once

#include <vorn/dev/IVelocityControl.h>
#include <vorn/dev/impl/Adaptor.h>

namespace vorn::dev {

/// `IVelocityControl` over `IVelocityControlRaw` for the driver class `T`. Any thread may call it.
/// Velocities follow the sign of the encoder; reference accelerations do not.
template <typename T, typename I = IVelocityControl>
class ImplementVelocityControl : public I, public impl::Adaptor<IVelocityControlRaw> {
public:
    using Adaptor::Adaptor;

    bool getAxes(int* count) override { return countJoints(count); }
    bool setVelocityMode() override { return passThrough(&Raw::setVelocityMode); }
    // For a joint whose encoder counts backwards, a speed of 10 goes out as a negative raw value,
    // so the joint still turns the way asked.
    bool velocityMove(int j, double value) override {
        return setOne(&Raw::velocityMoveRaw, j, value, Conversion::signedRate);
    }
    bool velocityMove(const double* values) override {
        return setAll(&Raw::velocityMoveRaw, values, Conversion::signedRate);
    }
    // `ImplementPositionControl` names the same conversion for this value; change both together,
    // or the result would depend on the interface used.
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
