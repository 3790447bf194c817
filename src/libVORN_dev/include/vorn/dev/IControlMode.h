#pragma once

namespace vorn::dev {

/// Chooses what is controlled, joint by joint.
class IControlMode {
public:
    virtual ~IControlMode() = default;

    virtual bool setPositionMode(int j) = 0;
    virtual bool setVelocityMode(int j) = 0;
    virtual bool setTorqueMode(int j) = 0;
    virtual bool setOpenLoopMode(int j) = 0;
    /// The mode is a vocabulary code.
    virtual bool getControlMode(int j, int* mode) = 0;
};

/// `IControlMode` in the boards' axes and units.
class IControlModeRaw {
public:
    virtual ~IControlModeRaw() = default;

    virtual bool setPositionModeRaw(int axis) = 0;
    virtual bool setVelocityModeRaw(int axis) = 0;
    virtual bool setTorqueModeRaw(int axis) = 0;
    virtual bool setOpenLoopModeRaw(int axis) = 0;
    virtual bool getControlModeRaw(int axis, int* mode) = 0;
};

} // namespace vorn::dev
