/*
 * Starts joint movements, sets their speed and acceleration, asks whether they have finished, and
 * stops them. A move call and the question of arrival are separate, so a caller that needs the end
 * of a move polls `checkMotionDone`. The raw interface offers the same steps in the same order for
 * board axes.
 */
#pragma once

namespace vorn::dev {

/// Moves joints to positions, in degrees, along a profile of reference speed and acceleration.
class IPositionControl {
public:
    virtual ~IPositionControl() = default;

    virtual bool getAxes(int* axes) = 0;
    // Takes no joint, unlike `IControlMode::setPositionMode(int)`. The two are overloads, so a
    // class that implements both interfaces must define both.
    virtual bool setPositionMode() = 0;
    // A single argument selects this array form: `positionMove(0)` passes a null pointer, not
    // joint 0.
    virtual bool positionMove(const double* references) = 0;
    virtual bool positionMove(int j, double reference) = 0;
    virtual bool positionRelative(const double* deltas) = 0;
    virtual bool positionRelative(int j, double delta) = 0;
    /// Whether all joints have arrived.
    virtual bool checkMotionDone(bool* flag) = 0;
    // The joint comes first and the result pointer second; overriding just one overload in a
    // derived class hides the other from calls through that class.
    virtual bool checkMotionDone(int j, bool* flag) = 0;
    virtual bool setRefSpeed(int j, double speed) = 0;
    virtual bool setRefSpeeds(const double* speeds) = 0;
    virtual bool setRefAcceleration(int j, double acceleration) = 0;
    virtual bool setRefAccelerations(const double* accelerations) = 0;
    virtual bool getRefSpeed(int j, double* speed) = 0;
    virtual bool getRefSpeeds(double* speeds) = 0;
    virtual bool getRefAcceleration(int j, double* acceleration) = 0;
    virtual bool getRefAccelerations(double* accelerations) = 0;
    virtual bool stop() = 0;
    // `stop(0)` means joint 0, while `stop()` names no joint.
    virtual bool stop(int j) = 0;
};

/// `IPositionControl` in the boards' axes and units.
class IPositionControlRaw {
public:
    virtual ~IPositionControlRaw() = default;

    virtual bool getAxes(int* axes) = 0;
    // Without the suffix `Raw` this has the same signature as in `IPositionControl`, so a class
    // that derives from both cannot give them different behaviour by plain overriding.
    virtual bool setPositionMode() = 0;
    virtual bool positionMoveRaw(const double* references) = 0;
    virtual bool positionMoveRaw(int axis, double reference) = 0;
    virtual bool positionRelativeRaw(const double* deltas) = 0;
    virtual bool positionRelativeRaw(int axis, double delta) = 0;
    virtual bool checkMotionDoneRaw(bool* flag) = 0;
    virtual bool checkMotionDoneRaw(int axis, bool* flag) = 0;
    virtual bool setRefSpeedRaw(int axis, double speed) = 0;
    virtual bool setRefSpeedsRaw(const double* speeds) = 0;
    virtual bool setRefAccelerationRaw(int axis, double acceleration) = 0;
    virtual bool setRefAccelerationsRaw(const double* accelerations) = 0;
    virtual bool getRefSpeedRaw(int axis, double* speed) = 0;
    virtual bool getRefSpeedsRaw(double* speeds) = 0;
    virtual bool getRefAccelerationRaw(int axis, double* acceleration) = 0;
    virtual bool getRefAccelerationsRaw(double* accelerations) = 0;
    virtual bool stopRaw() = 0;
    virtual bool stopRaw(int axis) = 0;
};

} // namespace vorn::dev
