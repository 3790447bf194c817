#pragma once

namespace vorn::dev {

/// The power stages of the joints' motors.
class IAmplifierControl {
public:
    virtual ~IAmplifierControl() = default;

    virtual bool enableAmp(int j) = 0;
    virtual bool disableAmp(int j) = 0;
    virtual bool getCurrents(double* currents) = 0;
    virtual bool getCurrent(int j, double* current) = 0;
    virtual bool setMaxCurrent(int j, double current) = 0;
    /// One status word per joint.
    virtual bool getAmpStatus(int* statuses) = 0;
};

/// `IAmplifierControl` in the boards' axes and units.
class IAmplifierControlRaw {
public:
    virtual ~IAmplifierControlRaw() = default;

    virtual bool enableAmpRaw(int axis) = 0;
    virtual bool disableAmpRaw(int axis) = 0;
    virtual bool getCurrentsRaw(double* currents) = 0;
    virtual bool getCurrentRaw(int axis, double* current) = 0;
    virtual bool setMaxCurrentRaw(int axis, double current) = 0;
    virtual bool getAmpStatusRaw(int* statuses) = 0;
};

} // namespace vorn::dev
