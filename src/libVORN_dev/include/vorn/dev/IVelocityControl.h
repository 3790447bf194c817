#pragma once

namespace vorn::dev {

/// Moves joints at speeds, in degrees per second. What it shares with `IPositionControl` is implemented once for both.
class IVelocityControl {
public:
    virtual ~IVelocityControl() = default;

    virtual bool getAxes(int* axes) = 0;
    virtual bool setVelocityMode() = 0;
    virtual bool velocityMove(const double* speeds) = 0;
    virtual bool velocityMove(int j, double speed) = 0;
    virtual bool setRefAcceleration(int j, double acceleration) = 0;
    virtual bool setRefAccelerations(const double* accelerations) = 0;
    virtual bool getRefAcceleration(int j, double* acceleration) = 0;
    virtual bool getRefAccelerations(double* accelerations) = 0;
    virtual bool stop() = 0;
    virtual bool stop(int j) = 0;
};

/// `IVelocityControl` in the boards' axes and units.
class IVelocityControlRaw {
public:
    virtual ~IVelocityControlRaw() = default;

    virtual bool getAxes(int* axes) = 0;
    virtual bool setVelocityMode() = 0;
    virtual bool velocityMoveRaw(const double* speeds) = 0;
    virtual bool velocityMoveRaw(int axis, double speed) = 0;
    virtual bool setRefAccelerationRaw(int axis, double acceleration) = 0;
    virtual bool setRefAccelerationsRaw(const double* accelerations) = 0;
    virtual bool getRefAccelerationRaw(int axis, double* acceleration) = 0;
    virtual bool getRefAccelerationsRaw(double* accelerations) = 0;
    virtual bool stopRaw() = 0;
    virtual bool stopRaw(int axis) = 0;
};

} // namespace vorn::dev
